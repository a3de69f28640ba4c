#pragma once

// The reminders the program schedules by itself: the evening reminder to enter the day's
// records (for today and the next six days), the evening reminder about overdue receivables,
// and the clean-up of retired notification ids. Everything goes through the notification
// service, so on the desktop the queries run and nothing is shown.
//
// Ids: 90001 collections ("receivables"), 90101–90107 daily records ("gunluk_kayit"),
// 90201–90204 retired tutorials, 90301–90302 retired others.

#include "core/result.h"
#include "features/ledger/receivables_repository.h"
#include "features/reports/day_summary_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class Clock;
class NotificationService;

inline constexpr int kCollectionReminderId = 90001;
inline constexpr int kFirstDailyReminderId = 90101;
inline constexpr int kDailyReminderDays = 7;

/// One planned daily-record reminder (texts already translated).
struct PlannedReminder
{
    int id = 0;
    QDateTime time;
    QString title;
    QString body;
    bool operator==(const PlannedReminder &) const = default;
};

/// Today and the next six days at 20:00 local time (wall-clock, across daylight-saving
/// changes); today is left out when it already has records or it is 20:00 or later. The text
/// pair goes by the day of the year modulo 4.
QList<PlannedReminder> buildDailyLogReminderPlan(bool hasRecordsToday, const QDateTime &now);

/// Today at 20:00 when that is still ahead, else tomorrow at 20:00 (local time).
QDateTime nextCollectionReminderTime(const QDateTime &now);

class ScheduledReminders
{
public:
    struct Ports
    {
        std::function<QCoro::Task<bool>()> dailyReminderEnabled;
        std::function<QCoro::Task<bool>()> collectionReminderEnabled;
        std::function<QCoro::Task<Result<DaySummary>>(QString businessId)> today;
        /// How many customers owe overdue money and how much (the overdue list's totals).
        std::function<QCoro::Task<Result<OverdueTotals>>(QString businessId)> overdueTotals;
    };

    ScheduledReminders(NotificationService &notifications, Clock &clock, Ports ports);
    /// Over the program's notification service, settings, day summary and overdue list.
    static ScheduledReminders &instance();

    /// Replaces the business's daily-record reminders (the old ones always go first).
    QCoro::Task<void> scheduleDailyLogReminders(QString businessId);
    QCoro::Task<void> cancelDailyRecordReminders();
    /// Replaces the collection reminder with the overdue customers' count and total.
    QCoro::Task<void> scheduleCollectionReminder(QString businessId, QString currency);
    QCoro::Task<void> cancelCollectionReminder();
    /// The retired tutorial notifications, 90201–90204.
    QCoro::Task<void> cancelTutorialNotifications();
    /// The retired ids 90301 and 90302.
    QCoro::Task<void> cancelStaleIds();

private:
    NotificationService &m_notifications;
    Clock &m_clock;
    Ports m_ports;
};

} // namespace kp
