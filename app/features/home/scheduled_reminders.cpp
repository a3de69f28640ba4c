/*
 * Plans the program's own evening notifications and hands them to the notification service.
 * Settings and figures come in through the Ports functions, and the time through the clock, so the
 * two plan functions depend on their arguments and not on the system time. Scheduling daily
 * reminders clears the whole id range, checks the setting, reads today's summary and then sets the
 * plan. The collection reminder has a single id, which is cancelled when the setting is off or
 * nobody is overdue. Failures while scheduling either kind end in the log.
 */
#include "features/home/scheduled_reminders.h"

#include "backend_client/settings_service.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/home/notification_service.h"
#include "features/ledger/transaction_repository.h"

namespace kp {

namespace {

// Holds the untranslated UTF-8 texts; translation waits until a plan is built, so it follows the
// language in use then.
struct TextPair
{
    const char *title;
    const char *body;
};
const TextPair kDailyTexts[] = {
    { "Bugünün kayıtları", "Bugünkü satış ve veresiyelerinizi girdiniz mi? Bir dakikanızı alır." },
    { "Veresiye defteriniz",
        "Bugün verdiğiniz veresiyeleri şimdi ekleyin; kimin ne kadar borcu olduğu kaybolmasın." },
    { "Günü kapatmadan",
        "Bugünkü satışları ve tahsilatları ekleyin, hesabınız her akşam hazır olsun." },
    { "Alacaklarınız güvende mi?",
        "Deftere yazılmayan borç unutulur. Bugünün veresiyelerini Kalvoren Plus'a kaydedin." },
};

QDateTime eightPmOn(const QDate &date, const QDateTime &like)
{
    // Takes the zone of the given time, so the result can be compared with the caller's now on the
    // same wall clock.
    return QDateTime(date, QTime(20, 0), like.timeZone());
}

} // namespace

QList<PlannedReminder> buildDailyLogReminderPlan(bool hasRecordsToday, const QDateTime &now)
{
    QList<PlannedReminder> plan;
    const QDate today = now.date();
    for (int d = 0; d < kDailyReminderDays; ++d) {
        const QDateTime moment = eightPmOn(today.addDays(d), now);
        // Only today can be skipped. The ids stay tied to the day offset, so a plan without today
        // holds six reminders, 90102 to 90107.
        if (d == 0 && (hasRecordsToday || now >= moment))
            continue;
        const QDate date = moment.date();
        // Counted from zero: 1 January is 0 and takes the first pair. 1 March of a common year is
        // 59, and 59 % 4 = 3 takes the fourth; the next day starts again with the first.
        const int dayOfYear = int(QDate(date.year(), 1, 1).daysTo(date));
        const TextPair &pair = kDailyTexts[((dayOfYear % 4) + 4) % 4];
        plan.append({ kFirstDailyReminderId + d, moment, translate(QString::fromUtf8(pair.title)),
            translate(QString::fromUtf8(pair.body)) });
    }
    return plan;
}

QDateTime nextCollectionReminderTime(const QDateTime &now)
{
    const QDateTime tonight = eightPmOn(now.date(), now);
    return tonight > now ? tonight : tonight.addSecs(24 * 3600);
}

ScheduledReminders::ScheduledReminders(
    NotificationService &notifications, Clock &clock, Ports ports)
    : m_notifications(notifications)
    , m_clock(clock)
    , m_ports(std::move(ports))
{ }

ScheduledReminders &ScheduledReminders::instance()
{
    static ScheduledReminders reminders(NotificationService::instance(), Clock::system(),
        Ports {
            []() { return SettingsService::instance().dailyReminderEnabled(); },
            []() { return SettingsService::instance().collectionReminderEnabled(); },
            [](QString businessId) -> QCoro::Task<Result<DaySummary>> {
                // The service is a local of this coroutine, and co_await keeps it alive until the
                // summary is there. Returning the inner task directly would destroy it while the
                // read may still be running.
                DaySummaryService days(TransactionRepository::instance());
                co_return co_await days.today(businessId);
            },
            [](QString businessId) {
                return ReceivablesRepository::instance()->overdueTotals(businessId);
            },
        });
    return reminders;
}

QCoro::Task<void> ScheduledReminders::cancelDailyRecordReminders()
{
    // Goes through all seven ids, whether or not each one was planned.
    for (int d = 0; d < kDailyReminderDays; ++d)
        co_await m_notifications.cancelReminder(kFirstDailyReminderId + d);
}

QCoro::Task<void> ScheduledReminders::scheduleDailyLogReminders(QString businessId)
{
    // Comes before the setting is read, so switching the reminder off also clears what was
    // pending. It matters for today too: a new plan that leaves today out would not touch an older
    // 90101, which would still fire despite the day's records.
    co_await cancelDailyRecordReminders();
    try {
        if (!co_await m_ports.dailyReminderEnabled())
            co_return;
        const Result<DaySummary> today = co_await m_ports.today(businessId);
        // Whether today has records is not known after a failed read; a day of zeros would be
        // a guess, so the plan is not made (the failure is logged below).
        if (today.isFailure())
            throw std::runtime_error(today.failure().toString().toStdString());
        // The clock is read after the summary has arrived, so a read that ends past 20:00 no
        // longer plans a reminder for today.
        const QList<PlannedReminder> plan
            = buildDailyLogReminderPlan(!today.value().isEmpty(), m_clock.now());
        for (const PlannedReminder &r : plan)
            co_await m_notifications.scheduleAt(
                r.id, r.title, r.body, r.time, QStringLiteral("gunluk_kayit"));
    } catch (...) {
        logError(QStringLiteral("❌ Günlük kayıt hatırlatması kurulamadı: ") + exceptionText());
    }
}

QCoro::Task<void> ScheduledReminders::cancelCollectionReminder()
{
    co_await m_notifications.cancelReminder(kCollectionReminderId);
}

QCoro::Task<void> ScheduledReminders::scheduleCollectionReminder(
    QString businessId, QString currency)
{
    try {
        if (!co_await m_ports.collectionReminderEnabled()) {
            co_await cancelCollectionReminder();
            co_return;
        }
        // The totals alone: the home reads the same figures at start, so they come from its
        // kept reading, never from reading every debtor's name.
        const Result<OverdueTotals> overdue = co_await m_ports.overdueTotals(businessId);
        const OverdueTotals totals = overdue.isSuccess() ? overdue.value() : OverdueTotals();
        // An earlier reminder may still be pending with old figures; it is cancelled so that it
        // does not announce debts that are no longer overdue.
        if (totals.customers == 0) {
            co_await cancelCollectionReminder();
            co_return;
        }
        // Count and amount are fixed in the text now. A payment made before the evening shows up
        // only if this method runs again.
        const QString body
            = translate(QStringLiteral("{0} müşteride {1} vadesi geçmiş alacağınız var."),
                { QString::number(totals.customers), formatMoney(totals.total, currency) });
        co_await m_notifications.scheduleAt(kCollectionReminderId,
            translate(QStringLiteral("Tahsilat hatırlatması")), body,
            nextCollectionReminderTime(m_clock.now()), QStringLiteral("receivables"));
    } catch (...) {
        logError(QStringLiteral("❌ Tahsilat hatırlatması kurulamadı: ") + exceptionText());
    }
}

QCoro::Task<void> ScheduledReminders::cancelTutorialNotifications()
{
    try {
        // Nothing in this class schedules these ids, so cancelling matters only for notifications
        // already pending on the device.
        for (int id = 90201; id <= 90204; ++id)
            co_await m_notifications.cancelReminder(id);
    } catch (...) {
        logLine(QStringLiteral("⚠️ Öğretici bildirim kurulamadı: ") + exceptionText());
    }
}

QCoro::Task<void> ScheduledReminders::cancelStaleIds()
{
    co_await m_notifications.cancelReminder(90301);
    co_await m_notifications.cancelReminder(90302);
}

} // namespace kp
