/*
 * Tests the daily-log and collection reminders, the ids made from text hashes, and the team
 * activity notices. The plan builder is called directly, while ScheduledReminders runs with
 * scripted reads and a fake clock, and its work is read back from a recording phone. Repeated
 * calls on one World share that phone, so a later run must clean up what an earlier one scheduled.
 * The last test sends team rows through the notifier, a port and the real notification service to
 * the same kind of phone.
 */
#include "core/clock.h"
#include "core/stable_hash.h"
#include "core/translation_service.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_activity_feed.h"
#include "features/home/notification_service.h"
#include "features/home/scheduled_reminders.h"
#include "features/orders/order_reminder_service.h"

#include "recording_platform.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

const QTimeZone kIstanbul("Europe/Istanbul");

// A minute of 2026 in Istanbul. The year is fixed because the reminder texts depend on the day of
// the year.
QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), kIstanbul);
}

/// The overdue totals of customers owing these amounts.
OverdueTotals overdue(std::initializer_list<double> amounts)
{
    OverdueTotals totals;
    for (const double amount : amounts) {
        totals.customers += 1;
        totals.total += amount;
    }
    return totals;
}

/// The reminders over a phone's recording platform and scripted reads.
struct World
{
    explicit World(const QDateTime &now)
        : clock(now)
    { }
    // Members are initialized in the order they are declared. The clock and the phone come before
    // the service that keeps pointers to them, and the service comes before the reminders that use
    // it.
    FakeClock clock;
    test::RecordingPlatform phone;
    NotificationService notifications { &phone, &clock,
        [](const QString &, const QVariantMap &) {} };
    // The two switches and the two results below are read when a port runs, not when World is
    // built. A test can change them between two schedule calls.
    bool dailyOn = true;
    bool collectionOn = true;
    Result<DaySummary> today = Success(DaySummary {});
    Result<OverdueTotals> overdueList = Success(OverdueTotals {});
    // The port lambdas capture this, so a World has to stay where it was built and must not be
    // copied or moved.
    ScheduledReminders reminders { notifications, clock,
        ScheduledReminders::Ports { [this]() -> QCoro::Task<bool> { co_return dailyOn; },
            [this]() -> QCoro::Task<bool> { co_return collectionOn; },
            [this](QString) -> QCoro::Task<Result<DaySummary>> { co_return today; },
            [this](QString) -> QCoro::Task<Result<OverdueTotals>> { co_return overdueList; } } };
};

TEST(DailyReminderPlan, SevenEveningsOrSixAndTheTextsByDayOfYear)
{
    // The language belongs to a shared instance, so tests that compare texts set it themselves
    // instead of relying on what ran before.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    struct Case
    {
        const char *name;
        bool records;
        QDateTime now;
        int firstId;
    };
    // Id 90101 belongs to today's evening. It is left out once the clock reads 20:00, and also at
    // 09:00 when the day already has records; the plan then starts tomorrow with 90102.
    const Case cases[] = {
        { "19:59 with nothing recorded", false, at(3, 10, 19, 59), 90101 },
        { "20:00 exactly", false, at(3, 10, 20, 0), 90102 },
        { "later in the evening", false, at(3, 10, 23, 30), 90102 },
        { "records today", true, at(3, 10, 9, 0), 90102 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PlannedReminder> plan = buildDailyLogReminderPlan(c.records, c.now);
        // The plan always ends with id 90107, so its length follows from the first id: 90108 -
        // 90101 = 7 evenings, 90108 - 90102 = 6.
        ASSERT_EQ(plan.size(), 90108 - c.firstId);
        for (int i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].id, c.firstId + i);
            EXPECT_EQ(plan[i].time.time(), QTime(20, 0));
            // The id fixes the day offset. With a first id of 90102, entry 0 falls 90102 - 90101 +
            // 0 = 1 day after today, and entry 5 falls 6 days after it.
            EXPECT_EQ(plan[i].time.date(), c.now.date().addDays(c.firstId - 90101 + i));
        }
    }
    // The text pair follows the day of the year: 1 January pair 0, 2 January pair 1, 5 January
    // pair 0 again. 27 March crosses the change to summer time and stays at 20:00.
    const QList<PlannedReminder> january = buildDailyLogReminderPlan(false, at(1, 1, 8, 0));
    // The plan starts today at 08:00, so index 0 is 1 January and index 4 is 5 January, where the
    // texts begin again.
    EXPECT_EQ(january[0].title, QStringLiteral("Bugünün kayıtları"));
    EXPECT_EQ(january[1].title, QStringLiteral("Veresiye defteriniz"));
    EXPECT_EQ(january[4].title, QStringLiteral("Bugünün kayıtları"));
    for (const PlannedReminder &r : buildDailyLogReminderPlan(false, at(3, 25, 8, 0)))
        EXPECT_EQ(r.time.time(), QTime(20, 0));
}

TEST(ScheduledRemindersTest, TheDailyPlanReplacesTheOldOneAndFollowsTheSwitch)
{
    // One minute before 20:00 with an empty day, so the full week of seven is planned.
    World w(at(3, 10, 19, 59));
    test::awaitTask(w.reminders.scheduleDailyLogReminders(QStringLiteral("b1")));
    EXPECT_EQ(
        w.phone.scheduled.keys(), (QList<int> { 90101, 90102, 90103, 90104, 90105, 90106, 90107 }));
    EXPECT_EQ(w.phone.scheduled[90101].payload, QStringLiteral("gunluk_kayit"));

    // A day with records: today's evening goes, the next six stay.
    DaySummary sold;
    // One sale is enough for the day to count as recorded.
    sold.salesCount = 1;
    w.today = Success(sold);
    test::awaitTask(w.reminders.scheduleDailyLogReminders(QStringLiteral("b1")));
    EXPECT_EQ(w.phone.scheduled.keys(), (QList<int> { 90102, 90103, 90104, 90105, 90106, 90107 }));
    // The first run logged 7 cancels and 7 schedules, so the second run begins at entry 14. It
    // cancels the whole id range before scheduling again; without that, today's 90101 would stay
    // pending, as the new plan no longer overwrites it.
    EXPECT_EQ(w.phone.log.mid(14, 7).join(u' '),
        QStringLiteral("cancel 90101 cancel 90102 cancel 90103 cancel 90104 cancel 90105 "
                       "cancel 90106 cancel 90107"));

    // Switching off must also take away the six reminders that are still pending, not just stop
    // new ones.
    w.dailyOn = false;
    test::awaitTask(w.reminders.scheduleDailyLogReminders(QStringLiteral("b1")));
    EXPECT_TRUE(w.phone.scheduled.isEmpty());
}

TEST(ScheduledRemindersTest, AFailedDayReadPlansNothingInsteadOfAnEmptyDay)
{
    World w(at(3, 10, 19, 0));
    // An empty day would plan seven evenings. Treating the failed read as empty could therefore
    // remind someone who has already recorded sales.
    w.today = Failure(
        StorageFailure(QStringLiteral("okunamadı"), QStringLiteral("period_totals_failed")));
    test::LogCapture log;
    test::awaitTask(w.reminders.scheduleDailyLogReminders(QStringLiteral("b1")));
    EXPECT_TRUE(w.phone.scheduled.isEmpty());
    EXPECT_TRUE(log.contains("❌ Günlük kayıt hatırlatması kurulamadı: "));
}

TEST(ScheduledRemindersTest, TheCollectionReminderCountsOverdueCustomersAndTheirTotal)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    World w(at(3, 10, 19, 0));
    // Two amounts make two customers and 100 + 250.5 = 350.5, which the body shows as ₺350,50.
    w.overdueList = Success(overdue({ 100, 250.5 }));
    test::awaitTask(
        w.reminders.scheduleCollectionReminder(QStringLiteral("b1"), QStringLiteral("TRY")));
    ASSERT_TRUE(w.phone.scheduled.contains(90001));
    const auto &r = w.phone.scheduled[90001];
    EXPECT_EQ(r.title, QStringLiteral("Tahsilat hatırlatması"));
    EXPECT_EQ(r.body, QStringLiteral("2 müşteride ₺350,50 vadesi geçmiş alacağınız var."));
    // Scheduled from 19:00, the reminder still falls on the same evening.
    EXPECT_EQ(r.when, at(3, 10, 20, 0));
    EXPECT_EQ(r.payload, QStringLiteral("receivables"));

    // At 20:00 or later it is tomorrow's evening.
    EXPECT_EQ(nextCollectionReminderTime(at(3, 10, 20, 0)), at(3, 11, 20, 0));

    // Nothing overdue, a failed read or the switch off: the reminder goes.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Every round first schedules a reminder with good data and the switch on. The assertion
        // that it exists keeps the later check for its absence from passing on an empty phone.
        w.overdueList = Success(overdue({ 100 }));
        w.collectionOn = true;
        test::awaitTask(
            w.reminders.scheduleCollectionReminder(QStringLiteral("b1"), QStringLiteral("TRY")));
        ASSERT_TRUE(w.phone.scheduled.contains(90001));
        // One cause is changed per round: no overdue customers, then a failed read, then the
        // switch. Each must remove the reminder already pending under 90001.
        if (round == 0)
            w.overdueList = Success(OverdueTotals {});
        else if (round == 1)
            w.overdueList = Failure(StorageFailure(QStringLiteral("x"), QStringLiteral("y")));
        else
            w.collectionOn = false;
        test::awaitTask(
            w.reminders.scheduleCollectionReminder(QStringLiteral("b1"), QStringLiteral("TRY")));
        EXPECT_FALSE(w.phone.scheduled.contains(90001));
    }
}

TEST(ScheduledRemindersTest, OnTheDesktopTheQueriesRunAndNothingIsScheduled)
{
    FakeClock clock(at(3, 10, 19, 0));
    // Without a platform the service answers false to scheduling, and the reminders must treat
    // that as normal rather than as an error.
    NotificationService desktop(nullptr, &clock, [](const QString &, const QVariantMap &) {});
    // Counted by both read ports together, so the expected 2 means one day read and one overdue
    // read.
    int reads = 0;
    ScheduledReminders reminders(desktop, clock,
        { []() -> QCoro::Task<bool> { co_return true; },
            []() -> QCoro::Task<bool> { co_return true; },
            [&reads](QString) -> QCoro::Task<Result<DaySummary>> {
                ++reads;
                co_return Success(DaySummary {});
            },
            [&reads](QString) -> QCoro::Task<Result<OverdueTotals>> {
                ++reads;
                co_return Success(overdue({ 10 }));
            } });
    test::LogCapture log;
    test::awaitTask(reminders.scheduleDailyLogReminders(QStringLiteral("b1")));
    test::awaitTask(
        reminders.scheduleCollectionReminder(QStringLiteral("b1"), QStringLiteral("TRY")));
    // The two cancelling calls must also finish without a platform and without logging an error.
    test::awaitTask(reminders.cancelTutorialNotifications());
    test::awaitTask(reminders.cancelStaleIds());
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(log.contains("❌"));
}

TEST(NotificationIds, OrderRemindersAndTeamRowsHashTheirText)
{
    // The value matches multiplying by 31 and adding each character code: 97, then 97 * 31 + 98 =
    // 3105, then 3105 * 31 + 99 = 96354.
    EXPECT_EQ(stableStringHash(QStringLiteral("abc")), 96354);
    EXPECT_EQ(stableStringHash(QString()), 0);
    const QString uuid = QStringLiteral("5f0c2a8e-4c1b-4e3a-9d77-3b2f8a1c0d9e");
    // Order reminder ids are the plain hash of the order's id, so the same order gets the same
    // notification id again and can be replaced or cancelled without storing it.
    EXPECT_EQ(OrderReminderService::notificationIdFor(uuid), stableStringHash(uuid));
    EXPECT_GE(stableStringHash(uuid), 0);
}

/// The team feed's notifications reach a phone through the notification service.
class ServicePort : public TeamNotificationPort
{
public:
    // Keeps a reference and does not own the service, which must outlive the port.
    explicit ServicePort(NotificationService &service)
        : m_service(service)
    { }
    void show(
        const TeamActivityChannel &, int id, const QString &title, const QString &body) override
    {
        // Waits for the task, so the notification is on the phone when show() returns. The channel
        // argument is not passed on; the service picks the channel.
        test::awaitTask(m_service.showNow(id, title, body));
    }

private:
    NotificationService &m_service;
};

TEST(TeamActivityOnAPhone, OnlyFreshRowsOfOthersAreShownOnce)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    const QDateTime start(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC);
    test::TestLedger ledger;
    ledger.sync([](db::SqliteConnection &c) {
        // The business and the customer have to exist in the ledger, because the notice names the
        // customer while the row carries just the id c1.
        c.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'boss', 'Dükkan'); "
            "INSERT INTO customers (id, user_id, business_id, name) VALUES ('c1', 'boss', 'b1', "
            "'Yıldız Bakkal')"));
    });
    auto repository = std::make_shared<test::FixedTeamRepository>();
    repository->standings.insert(QStringLiteral("b1"), Yetkiler::owner());
    FakeClock clock { start };
    test::RecordingPlatform phone;
    NotificationService service(&phone, &clock, [](const QString &, const QVariantMap &) {});
    ServicePort port(service);
    // The last argument supplies the current user. Rows written by boss are therefore one's own,
    // and those written by ali are someone else's.
    TeamActivityNotifier feed(
        repository, ledger.handle(), clock, port, [] { return QStringLiteral("boss"); });
    test::awaitTask(feed.start(QStringLiteral("b1")));
    // The clock moves on after the start, yet the row times below are counted back from start and
    // not from the moved clock.
    clock.advance(21'000);

    struct Case
    {
        const char *name;
        QString id;
        QString writer;
        int secondsBeforeStart;
        bool shown;
    };
    // The order matters. The second case repeats the id and the update time of the first, and is
    // dropped because that version was already shown. A row 20 seconds older than the start still
    // counts as fresh, while one 121 seconds older does not.
    const Case cases[] = {
        { "20 s older than the start", QStringLiteral("o1"), QStringLiteral("ali"), 20, true },
        { "the same version again", QStringLiteral("o1"), QStringLiteral("ali"), 20, false },
        { "121 s older than the start", QStringLiteral("o2"), QStringLiteral("ali"), 121, false },
        { "one's own row", QStringLiteral("o3"), QStringLiteral("boss"), 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list of shown notices grows across the cases, so each case compares the growth and
        // not the total.
        const int before = int(phone.shown.size());
        const QJsonObject row { { QStringLiteral("id"), c.id },
            { QStringLiteral("business_id"), "b1" }, { QStringLiteral("user_id"), c.writer },
            { QStringLiteral("customer_id"), "c1" }, { QStringLiteral("total_amount"), 75 },
            { QStringLiteral("updated_at"),
                start.addSecs(-c.secondsBeforeStart).toString(Qt::ISODateWithMs) } };
        test::awaitTask(feed.onRowChange(QStringLiteral("orders"), false, row));
        ledger.settle();
        EXPECT_EQ(int(phone.shown.size()) - before, c.shown ? 1 : 0);
    }
    ASSERT_EQ(phone.shown.size(), 1);
    // The notification id is the hash of the table name, a colon and the row's id.
    EXPECT_EQ(phone.shown[0],
        QStringLiteral(
            "ekip_hareketleri_v2 %1 Sipariş: Personel, Yıldız Bakkal için 75 ₺ sipariş aldı")
            .arg(stableStringHash(QStringLiteral("orders:o1"))));
}

} // namespace
} // namespace kp
