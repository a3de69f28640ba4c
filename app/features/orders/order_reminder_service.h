#pragma once

// Order reminders: one open `reminders` row per order, each paired with a local notification
// whose id is a hash of the row's id. A new reminder is scheduled before the old one is
// removed, so a refused schedule never leaves the order without the reminder it had.

#include "core/clock.h"
#include "core/result.h"
#include "features/orders/order_reminder_notifier.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

struct ReminderRequest
{
    QString body {};
    QString businessId {};
    std::optional<QString> customerId {};
    std::optional<QString> orderId {};
    QDateTime remindAt {};
    QString title {};
    QString userId {};
};

class OrderReminderService
{
public:
    explicit OrderReminderService(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system(),
        std::shared_ptr<OrderReminderNotifier> notifier = OrderReminderNotifier::platform());

    static std::shared_ptr<OrderReminderService> instance();
    static void setInstance(std::shared_ptr<OrderReminderService> service);

    /// The 31-bit string hash of a reminder id: h = h × 31 + code unit, low 31 bits kept.
    static qint64 notificationIdFor(const QString &reminderId);

    /// Refuses a time not after now; schedules the notification, then stores the row and
    /// closes the order's earlier reminder. A refused schedule keeps the earlier reminder.
    QCoro::Task<Result<QString>> scheduleReminder(ReminderRequest request);
    /// The order's open reminder with the earliest time, or none.
    QCoro::Task<Result<std::optional<db::Reminder>>> fetchReminder(QString orderId);
    /// Marks the reminder done and deleted and cancels its notification; an unknown id is a
    /// success that changes nothing.
    QCoro::Task<Result<>> cancelReminder(QString reminderId);
    /// Removes the order's open reminders; never fails.
    QCoro::Task<void> cancelForOrder(QString orderId);

    /// Inside the caller's transaction: marks every open reminder of the order done and
    /// deleted; answers their notification ids, to cancel once the transaction committed.
    static QList<qint64> closeOpenReminders(
        db::SqliteConnection &c, const QString &orderId, const QDateTime &now);
    /// Cancels the notifications of closed reminders.
    void cancelNotifications(const QList<qint64> &notificationIds);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
    std::shared_ptr<OrderReminderNotifier> m_notifier;
};

} // namespace kp
