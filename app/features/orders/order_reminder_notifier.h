#pragma once

// The local notifications behind order reminders. Phones schedule them; the desktop has no
// local notifications and answers no to every scheduling request, so a reminder is never
// stored there without a notification behind it.

#include <QDateTime>
#include <QString>

#include <memory>

namespace kp {

class OrderReminderNotifier
{
public:
    virtual ~OrderReminderNotifier() = default;
    /// True when the platform scheduled the notification for `at` (local time).
    virtual bool schedule(const QString &title, const QString &body, qint64 notificationId,
        const QString &payload, const QDateTime &at)
        = 0;
    /// Cancels a scheduled notification; unknown ids are ignored.
    virtual void cancel(qint64 notificationId) = 0;
    /// The platform's one (the desktop's: schedules nothing).
    static std::shared_ptr<OrderReminderNotifier> platform();
};

} // namespace kp
