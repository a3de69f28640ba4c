// Live sync on a fake engine and fake channels over a real test ledger, timed by a fake clock:
// which table goes where, changes held while a sync step runs and replayed after the next
// sync, arrival order kept when a write is slow, a failed write leaving the stamp alone, one
// sync after a burst of sync-only changes, pause and resume, the channel statuses, and a
// sign-out that leaves nothing behind to write into a wiped ledger.

#include "live_fakes.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "sync/realtime_sync_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

// The fixture's seeded business row and the records built by customer() spell out this same id, so
// changing it here means changing it there too.
const QString kBusiness = QStringLiteral("B");

// Builds a server-side row for the fixture's user and business. updatedAt stays ISO text as it
// would arrive over a channel; the ledger keeps it as whole epoch seconds, which is why the tests
// convert before comparing stamps.
QJsonObject customer(const QString &id, const QString &name, const QString &updatedAt)
{
    return { { "id", id }, { "user_id", "U" }, { "business_id", "B" }, { "name", name },
        { "updated_at", updatedAt } };
}

// Each test gets a new ledger, clock, engine and service. Nothing moves by itself: time passes
// when a test calls clock.advance(), and database work is waited for with ledger.settle() or
// settleUntil(), so a check on a written row must come after one of them or after an awaited task.
class RealtimeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The business is seeded with needs_sync 0, so it counts as already synced and not as a
        // local edit waiting for upload.
        ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync) VALUES "
                                   "('B', 'U', 'Dükkan', 0)"));
        // Both lists grow by one entry per signal, so applied[i] and outcomes[i] describe the same
        // change. An entry reads "id:name", such as "c1:Bir"; a record without a name leaves the
        // part after the colon empty, as in "s1:". Failed changes are recorded as well, so the
        // size of the list shows how many were processed, not how many were stored.
        QObject::connect(&service, &RealtimeSyncService::changeApplied,
            [this](const RealtimeChangeEvent &e, RealtimeChangeApplier::Outcome o) {
                applied << e.record.value("id").toString() + QLatin1Char(':')
                        + e.record.value("name").toString();
                outcomes << o;
            });
    }

    // Brings the service to connected before the test proper. It returns void because a fatal
    // gtest assertion needs that; such a failure leaves this helper, not the calling test.
    void started()
    {
        awaitTask(service.start(kBusiness));
        ASSERT_EQ(service.status(), RealtimeSyncService::Status::connected);
    }

    // Hands a change to the callback of the channel opened for this table, so the service must
    // have opened its channels first. The callback runs at once, but the ledger write it leads to
    // finishes later.
    void deliver(const QString &type, const QString &table, const QJsonObject &record)
    {
        const FakeChannelHost::Opened *channel = channels.channelOf(table);
        ASSERT_NE(channel, nullptr) << qPrintable(table);
        channel->onChange(changeOf(type, table, record));
    }

    // Reads the name back from the ledger itself, so a test checks what was stored and not just
    // what the signal reported.
    QString customerName(const QString &id)
    {
        return ledger.scalar(QStringLiteral("SELECT name FROM customers WHERE id = ?"), { id })
            .toString();
    }

    TestLedger ledger;
    FakeClock clock;
    FakeSyncEngine engine;
    FakeChannelHost channels;
    // Declared after the ledger, clock, engine and channels because it is built from them. Members
    // are destroyed in reverse order, so the service goes first, while the objects it works with
    // are still alive.
    RealtimeSyncService service { engine, channels, ledger.handle(), clock };
    QStringList applied;
    QList<RealtimeChangeApplier::Outcome> outcomes;
};

} // namespace

// Direct tables are written from the event itself, sync-only ones just cause a sync, and unknown
// ones have no route. The businesses table is filtered by its own id, since its rows are the
// business; the other tables checked here are filtered by business_id.
TEST(RealtimeRules, EveryTableHasItsRouteChannelNameAndFilter)
{
    struct Case
    {
        const char *table;
        RealtimeRoute route;
        // Null for the unknown tables, where the loop skips the filter check because no channel is
        // expected for them.
        const char *filter;
    };
    const Case cases[] = {
        { "businesses", RealtimeRoute::direct, "id=eq.B1" },
        { "customers", RealtimeRoute::direct, "business_id=eq.B1" },
        { "sales", RealtimeRoute::direct, "business_id=eq.B1" },
        { "sale_items", RealtimeRoute::direct, "business_id=eq.B1" },
        { "payments", RealtimeRoute::direct, "business_id=eq.B1" },
        { "notes", RealtimeRoute::direct, "business_id=eq.B1" },
        { "orders", RealtimeRoute::syncOnly, "business_id=eq.B1" },
        { "business_members", RealtimeRoute::syncOnly, "business_id=eq.B1" },
        { "product_costs", RealtimeRoute::syncOnly, "business_id=eq.B1" },
        { "expenses", RealtimeRoute::syncOnly, "business_id=eq.B1" },
        { "reminders", RealtimeRoute::unknown, nullptr },
        { "sync_conflicts", RealtimeRoute::unknown, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(routeOf(c.table), c.route);
        if (c.filter) {
            EXPECT_EQ(channelFilter("B1", c.table), c.filter);
        }
    }
    // The totals guard the tables that have no case above: adding, dropping or rerouting one
    // changes 23 or 10 and fails here. The number 23 returns below as the channel count and as the
    // limit of transient failures, so those tests must move with it.
    int direct = 0;
    for (const QString &t : realtimeTables())
        direct += routeOf(t) == RealtimeRoute::direct ? 1 : 0;
    EXPECT_EQ(realtimeTables().size(), 23);
    EXPECT_EQ(direct, 10);
    EXPECT_EQ(channelName("B1", "sales"), "sync_B1_sales");
}

// An existing row with an unsent edit is the sole case in which the remote does not simply win.
// The missing row is passed with needsSync true on purpose, to show that absence is decisive
// whatever the flag says. For an unsent edit, two known stamps make a conflict, while one unknown
// stamp leaves nothing to compare and the local row stays.
TEST(RealtimeRules, DecisionTakesTheRemoteUnlessAnEditWaitsHere)
{
    using D = IncomingChangeDecision;
    struct Case
    {
        const char *name;
        bool needsSync;
        bool exists;
        bool stampsKnown;
        D expected;
    };
    const Case cases[] = {
        { "missing row", true, false, true, D::apply },
        { "synced row", false, true, true, D::apply },
        { "unsynced, a stamp unknown", true, true, false, D::keepLocal },
        { "unsynced, both stamps known", true, true, true, D::conflict },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideRemoteChange(c.needsSync, c.exists, c.stampsKnown), c.expected);
    }
}

// The reason is matched without regard to case, as the mixed spellings show. A timeout outranks
// the text: "permission denied" is permanent on its own but transient when timedOut is set. An
// empty or unfamiliar reason counts as transient, so the service keeps trying.
TEST(RealtimeRules, ChannelFailuresArePermanentOnlyForReasonsRetryingCannotMend)
{
    struct Case
    {
        bool timedOut;
        const char *reason;
        bool permanent;
    };
    const Case cases[] = {
        { false, "PERMISSION denied for table", true },
        { false, "Unauthorized", true },
        { false, "relation does not exist", true },
        { false, "invalid filter", true },
        { true, "permission denied", false },
        { false, "", false },
        { false, "socket closed", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(isPermanentChannelFailure(c.timedOut, c.reason), c.permanent);
    }
}

TEST(RealtimeRules, TheBufferHoldsFiveHundredThenAsksForAFullDownloadUntilDrained)
{
    PendingEventBuffer buffer;
    // Fills the buffer exactly to its limit: ids 0 to 499 are all accepted, so the next add is the
    // first one over.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(
            buffer.add({ "customers", SyncEventType::update, { { "id", QString::number(i) } } }),
            PendingEventBuffer::Answer::held);
    // The 501st change does more than get refused: the 500 already held are dropped too, hence
    // size 0. A full download brings their rows anyway, and replaying part of a burst would leave
    // gaps.
    EXPECT_EQ(buffer.add({ "customers", SyncEventType::update, {} }),
        PendingEventBuffer::Answer::fullDownloadNeeded);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_TRUE(buffer.overflowed());
    // The buffer is empty at this point, yet it still refuses. The overflow flag decides, not the
    // size; otherwise changes arriving after the overflow would be held as if nothing had been
    // lost before them.
    EXPECT_EQ(buffer.add({ "customers", SyncEventType::update, {} }),
        PendingEventBuffer::Answer::fullDownloadNeeded);
    // Draining returns nothing, because the held changes were dropped, and it clears the flag. A
    // caller must therefore read overflowed() before draining, or the need for a full download is
    // forgotten.
    EXPECT_TRUE(buffer.drain().isEmpty());
    EXPECT_FALSE(buffer.overflowed());
    // After the drain the buffer holds normally again, in arrival order.
    buffer.add({ "customers", SyncEventType::update, { { "id", "a" } } });
    buffer.add({ "notes", SyncEventType::insert, { { "id", "b" } } });
    const auto drained = buffer.drain();
    ASSERT_EQ(drained.size(), 2);
    EXPECT_EQ(drained[0].record.value("id").toString(), "a");
    EXPECT_EQ(drained[1].record.value("id").toString(), "b");
}

TEST_F(RealtimeServiceTest, StartOpensOneFilteredChannelPerTableInOrderAndPointsTheNudger)
{
    started();
    ASSERT_EQ(channels.order.size(), 23);
    // The position in the opening order is compared with the position in realtimeTables(), so this
    // checks the sequence as well as the set. The event "*" makes one channel per table enough for
    // inserts, updates and deletes.
    for (int i = 0; i < 23; ++i) {
        const auto &c = channels.all.value(channels.order[i]);
        SCOPED_TRACE(qPrintable(c.name));
        EXPECT_EQ(c.filter.table, realtimeTables()[i]);
        EXPECT_EQ(c.name, channelName(kBusiness, realtimeTables()[i]));
        EXPECT_EQ(c.filter.filter, channelFilter(kBusiness, realtimeTables()[i]));
        EXPECT_EQ(c.filter.event, "*");
    }
    // A single start points the nudger at the business once and runs one upload and one download.
    // These counts are the baseline that the later tests add to.
    EXPECT_EQ(engine.watched, QStringList { kBusiness });
    EXPECT_EQ(engine.uploads, 1);
    ASSERT_EQ(engine.downloads.size(), 1);

    // Already connected to this business: nothing runs again.
    awaitTask(service.start(kBusiness));
    EXPECT_EQ(engine.uploads, 1);
    EXPECT_EQ(channels.order.size(), 23);
}

// Having no user is not treated as a failure: start ends connected with zero channels, so a
// connected status alone does not prove that changes are arriving.
TEST_F(RealtimeServiceTest, WithoutASignedInUserNoChannelOpensAndTheStatusIsStillConnected)
{
    engine.signedIn = false;
    started();
    EXPECT_EQ(service.channelCount(), 0);
}

TEST_F(RealtimeServiceTest, ARefusedUploadAtStartIsNoFailureButAFailedDownloadIsAnError)
{
    engine.running = true; // both halves refused with sync_in_progress
    awaitTask(service.start(kBusiness));
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::connected);

    engine.running = false;
    engine.downloadFailure = AppFailure(QStringLiteral("kopuk"), QStringLiteral("download_error"));
    // Attached after the first start, so the statuses collected belong to the second one alone.
    QSignalSpy statuses(&service, &RealtimeSyncService::statusChanged);
    // Uses another business because a start for the one already connected returns without syncing,
    // and the failing download would not be reached.
    awaitTask(service.start(QStringLiteral("B2")));
    // The failed half sets error; the start sequence still ends connected.
    QList<RealtimeSyncService::Status> seen;
    // The error is passed over by the final connected status, so it can be seen in the sequence of
    // signals but not by reading status() afterwards.
    for (const auto &args : statuses)
        seen << args.at(0).value<RealtimeSyncService::Status>();
    EXPECT_TRUE(seen.contains(RealtimeSyncService::Status::error));
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::connected);
}

TEST_F(RealtimeServiceTest, TheCursorOnlyMovesForwardAndIsStoredForItsBusiness)
{
    const QDateTime t1(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    // Set before the start, since the first sync is what moves the cursor to this mark and stores
    // it.
    engine.highWaterMark = t1;
    started();
    EXPECT_EQ(service.cursor(), t1);
    EXPECT_EQ(engine.storedCursor, t1);
    EXPECT_EQ(engine.storedCursorBusiness, kBusiness);
    // Counted after the start has stored its cursor, so the calls below must add no write at all.
    // A cursor moved back would download old rows again, and one reset by an empty value would
    // lose the starting point.
    const int writes = engine.cursorWrites;

    service.advanceCursor(t1); // equal: no rewrite
    service.advanceCursor(t1.addSecs(-60)); // earlier: nothing
    service.advanceCursor(std::nullopt);
    EXPECT_EQ(engine.cursorWrites, writes);
    EXPECT_EQ(service.cursor(), t1);

    // The next sync downloads from the held cursor.
    awaitTask(service.syncNow());
    EXPECT_EQ(engine.downloads.last(), t1);
}

TEST_F(RealtimeServiceTest, DirectChangesAreWrittenSyncOnlyChangesOnlyWakeOneSync)
{
    started();
    deliver("INSERT", "customers", customer("c1", "Ayşe", "2025-01-31T09:15:02.000Z"));
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 1; }));
    EXPECT_EQ(customerName("c1"), "Ayşe");
    // A row that came from the server must not be marked for upload, or each received change would
    // be sent straight back.
    EXPECT_EQ(ledger.count("SELECT needs_sync FROM customers WHERE id = 'c1'"), 0);
    EXPECT_EQ(ledger.count("SELECT updated_at FROM customers WHERE id = 'c1'"),
        QDateTime::fromString("2025-01-31T09:15:02.000Z", Qt::ISODateWithMs).toSecsSinceEpoch());

    // A burst of sync-only changes: one sync, 1.5 s after the last of them.
    const int uploadsBefore = engine.uploads;
    deliver("INSERT", "orders", { { "id", "o1" }, { "business_id", "B" } });
    clock.advance(1000);
    deliver("UPDATE", "expenses", { { "id", "e1" }, { "business_id", "B" } });
    clock.advance(1000);
    deliver("DELETE", "orders", { { "id", "o1" } });
    clock.advance(1499);
    ledger.settle();
    EXPECT_EQ(engine.uploads, uploadsBefore);
    clock.advance(1);
    ASSERT_TRUE(ledger.settleUntil([&] { return engine.uploads == uploadsBefore + 1; }));
    // A long further wait shows that the three changes left no second sync behind. The orders
    // count below stays 0 because a sync-only event is not written from its own record.
    clock.advance(5000);
    ledger.settle();
    EXPECT_EQ(engine.uploads, uploadsBefore + 1);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM orders"), 0);
}

TEST_F(RealtimeServiceTest, ChangesHeldWhileASyncStepRunsAreReplayedInOrderAfterTheNextSync)
{
    started();
    QSignalSpy published(&service, &RealtimeSyncService::changeEvents);
    // While this flag is set a sync step owns the ledger, so direct changes go to the buffer.
    // Listeners of changeEvents still hear of them immediately; just the writing is put off.
    engine.running = true;
    deliver("INSERT", "customers", customer("c1", "Bir", "2025-01-31T09:00:00.000Z"));
    deliver("UPDATE", "customers", customer("c1", "İki", "2025-01-31T09:00:05.000Z"));
    deliver("INSERT", "customers", customer("c2", "Üç", "2025-01-31T09:00:06.000Z"));
    ledger.settle();
    EXPECT_EQ(published.size(), 3); // published at once, held for writing
    EXPECT_EQ(service.heldEventCount(), 3);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 0);

    engine.running = false;
    awaitTask(service.syncNow());
    EXPECT_EQ(service.heldEventCount(), 0);
    // Checked without settling first: the replay is part of the awaited sync, so it has finished
    // when the task ends. Both c1 changes are applied one by one and not merged, and the later
    // name remains.
    EXPECT_EQ(applied, QStringList({ "c1:Bir", "c1:İki", "c2:Üç" }));
    EXPECT_EQ(customerName("c1"), "İki");
    EXPECT_EQ(customerName("c2"), "Üç");
}

TEST_F(RealtimeServiceTest, AChangeAfterTheStepEndsWaitsBehindTheHeldOnes)
{
    started();
    engine.running = true;
    deliver("INSERT", "customers", customer("c1", "Eski", "2025-01-31T09:00:00.000Z"));
    // Clearing the flag directly, unlike engine.endStep(), announces nothing, so the first change
    // is still held when the second arrives with no step running. Written straight away, "Yeni"
    // would be overwritten by the older "Eski" when the buffer was replayed; the new change has to
    // let the held one go first.
    engine.running = false; // a step of the write nudger ended; no sync of this service ran
    deliver("UPDATE", "customers", customer("c1", "Yeni", "2025-01-31T09:00:05.000Z"));
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, QStringList({ "c1:Eski", "c1:Yeni" }));
    EXPECT_EQ(customerName("c1"), "Yeni");
}

TEST_F(RealtimeServiceTest, ChangesHeldDuringAnotherPartsStepComeInWhenItEnds)
{
    started();
    const int uploads = engine.uploads;
    const qsizetype downloads = engine.downloads.size();
    engine.running = true; // the write nudger's upload holds the flag
    deliver("INSERT", "customers", customer("c1", "Bekleyen", "2025-01-31T09:00:00.000Z"));
    deliver("UPDATE", "customers", customer("c1", "Son", "2025-01-31T09:00:04.000Z"));
    ledger.settle();
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 0);
    // Ends the step and tells the service so, which releases the held changes without a syncNow().
    engine.endStep();
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, QStringList({ "c1:Bekleyen", "c1:Son" }));
    EXPECT_EQ(customerName("c1"), "Son");
    // Applied as they are: no sync of this service was needed to bring them in.
    clock.advance(RealtimeSyncService::kDebounceMs * 2);
    ledger.settle();
    EXPECT_EQ(engine.uploads, uploads);
    EXPECT_EQ(engine.downloads.size(), downloads);
}

TEST_F(RealtimeServiceTest, AnOverflowDuringAnotherPartsStepEndsInOneFullDownload)
{
    started();
    engine.running = true;
    // 501 changes are one more than the buffer holds, so the last one empties it and leaves the
    // overflow flag set.
    for (int i = 0; i < 501; ++i)
        deliver("INSERT", "notes",
            { { "id", QString::number(i) }, { "user_id", "U" }, { "business_id", "B" } });
    // Taken while the step still runs. The two downloads expected afterwards are the debounced
    // sync's usual one and then the full one, which has no start time.
    const qsizetype downloads = engine.downloads.size();
    engine.endStep();
    // Unlike plain held changes, which come in as soon as the step ends, an overflow needs a sync,
    // and that waits for the debounce time.
    clock.advance(RealtimeSyncService::kDebounceMs);
    ASSERT_TRUE(ledger.settleUntil([&] { return engine.downloads.size() == downloads + 2; }));
    EXPECT_EQ(engine.downloads.last(), std::nullopt);
    EXPECT_EQ(service.heldEventCount(), 0);
}

TEST_F(RealtimeServiceTest, AnOverflowOfHeldChangesBecomesOneFullDownload)
{
    started();
    engine.running = true;
    for (int i = 0; i < 501; ++i)
        deliver("INSERT", "notes",
            { { "id", QString::number(i) }, { "user_id", "U" }, { "business_id", "B" } });
    // The flag is dropped without announcing the end of the step, so it is syncNow() that finds
    // the overflow and adds the full download.
    engine.running = false;
    const int downloadsBefore = int(engine.downloads.size());
    awaitTask(service.syncNow());
    // The sync's own download from the cursor, then the full one without a start time.
    ASSERT_EQ(engine.downloads.size(), downloadsBefore + 2);
    EXPECT_EQ(engine.downloads.last(), std::nullopt);
    // None of the 501 notes was written from its event. The fake download supplies no rows, so a
    // note found here could only have come from the dropped buffer.
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM notes"), 0);
    EXPECT_EQ(service.heldEventCount(), 0);
}

TEST_F(RealtimeServiceTest, ArrivalOrderHoldsWhileTheLedgerIsSlow)
{
    started();
    // The database thread is busy: every change waits, and the insert and the update of one
    // row are both in flight. Applied side by side, both would find no row and the second
    // insert would clash; through the one queue the update finds the inserted row.
    ledger.hold();
    deliver("INSERT", "customers", customer("c1", "Bir", "2025-01-31T09:00:00.000Z"));
    deliver("UPDATE", "customers", customer("c1", "İki", "2025-01-31T09:00:05.000Z"));
    deliver("UPDATE", "customers", customer("c1", "Üç", "2025-01-31T09:00:09.000Z"));
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied, QStringList({ "c1:Bir", "c1:İki", "c1:Üç" }));
    for (auto o : outcomes)
        EXPECT_EQ(o, RealtimeChangeApplier::Outcome::written);
    EXPECT_EQ(customerName("c1"), "Üç");
    EXPECT_EQ(ledger.count("SELECT updated_at FROM customers WHERE id = 'c1'"),
        QDateTime::fromString("2025-01-31T09:00:09.000Z", Qt::ISODateWithMs).toSecsSinceEpoch());
}

TEST_F(RealtimeServiceTest, ALongerChangeIsNotOvertakenByAShorterOneBehindIt)
{
    started();
    // The balance of 99 deliberately disagrees with the single credit sale of 30. Deleting that
    // sale must give 0, which shows that the balance is recomputed from the remaining sales;
    // subtracting would give 69.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, balance, needs_sync) "
                "VALUES ('k1', 'U', 'B', 'Ayşe', 99, 0)");
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                "sale_type, total_amount, needs_sync) VALUES ('s1', 'U', 'B', 'k1', 'S-1', "
                "'credit', 30, 0)");
    // The deletion of a sale takes three steps on the database (its customer, the soft
    // delete, the balance); the note behind it two. With the database busy both are in flight
    // at once; the note must still come second.
    ledger.hold();
    // The delete event carries just the id, so the customer whose balance changes has to be read
    // from the ledger before the sale is marked deleted.
    deliver("DELETE", "sales", { { "id", "s1" } });
    deliver("INSERT", "notes", { { "id", "n2" }, { "user_id", "U" }, { "business_id", "B" } });
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, QStringList({ "s1:", "n2:" }));
    EXPECT_EQ(outcomes,
        QList(
            { RealtimeChangeApplier::Outcome::deleted, RealtimeChangeApplier::Outcome::written }));
    EXPECT_EQ(ledger.scalar("SELECT balance FROM customers WHERE id = 'k1'").toDouble(), 0.0);
}

// The stamp must not run ahead of the data. If a failed update at 10:00 still moved it from 09:00,
// the row would look current and a later download could pass over the server's version.
TEST_F(RealtimeServiceTest, AFailedWriteLeavesTheStampSoTheNextDownloadStillBringsTheRow)
{
    started();
    deliver("INSERT", "customers", customer("c1", "Ayşe", "2025-01-31T09:00:00.000Z"));
    ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == 1; }));
    const int stamp = ledger.count("SELECT updated_at FROM customers WHERE id = 'c1'");

    struct Case
    {
        const char *name;
        QJsonObject record;
    };
    QJsonObject withoutName = customer("c1", "x", "2025-01-31T10:00:00.000Z");
    withoutName.remove("name");
    QJsonObject mistypedUser = customer("c1", "Veli", "2025-01-31T10:00:00.000Z");
    mistypedUser["user_id"] = 7;
    QJsonObject tooLongName
        = customer("c1", QString(201, QLatin1Char('a')), "2025-01-31T10:00:00.000Z");
    const Case cases[] = { { "required name missing", withoutName },
        { "user id not a text", mistypedUser }, { "name over its length", tooLongName } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed change still emits changeApplied, so the wait is for one more entry in the
        // list; the outcome then tells failure from success. Waiting for a stored value would not
        // work, since nothing is meant to change.
        const qsizetype before = applied.size();
        deliver("UPDATE", "customers", c.record);
        ASSERT_TRUE(ledger.settleUntil([&] { return applied.size() == before + 1; }));
        EXPECT_EQ(outcomes.last(), RealtimeChangeApplier::Outcome::failed);
        EXPECT_EQ(ledger.count("SELECT updated_at FROM customers WHERE id = 'c1'"), stamp);
        EXPECT_EQ(customerName("c1"), "Ayşe");
    }
}

TEST_F(RealtimeServiceTest, PauseStopsTheTicksAndResumeCatchesUpOnce)
{
    started();
    EXPECT_TRUE(service.timersRunning());
    // A resume that follows no pause must not sync, so uploads stays at the 1 made by the start.
    service.resume(); // without a pause: nothing
    ledger.settle();
    const int uploads = engine.uploads;
    EXPECT_EQ(uploads, 1);

    service.pause();
    EXPECT_FALSE(service.timersRunning());
    // Three whole periods pass while paused. They are not made up one by one: the resume below
    // runs a single sync, without the clock moving.
    clock.advance(RealtimeSyncService::kTickMs * 3);
    ledger.settle();
    EXPECT_EQ(engine.uploads, uploads);

    service.resume();
    ASSERT_TRUE(ledger.settleUntil([&] { return engine.uploads == uploads + 1; }));
    EXPECT_TRUE(service.timersRunning());
    // The ticks run again: one auto-sync per period.
    clock.advance(RealtimeSyncService::kTickMs);
    ASSERT_TRUE(ledger.settleUntil([&] { return engine.uploads == uploads + 2; }));
}

TEST_F(RealtimeServiceTest, OfflineClosesTheChannelsAndOnlineStartsAgain)
{
    started();
    // Going offline takes effect within the call, so status and channel count are checked without
    // settling. Coming back online has to run a sync and is waited for.
    service.onConnectivityChanged(false);
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::disconnected);
    EXPECT_EQ(service.channelCount(), 0);
    // The auto-sync tick does nothing offline.
    engine.online = false;
    const int uploads = engine.uploads;
    clock.advance(RealtimeSyncService::kTickMs);
    ledger.settle();
    EXPECT_EQ(engine.uploads, uploads);

    engine.online = true;
    service.onConnectivityChanged(true);
    ASSERT_TRUE(ledger.settleUntil(
        [&] { return service.status() == RealtimeSyncService::Status::connected; }));
    EXPECT_EQ(service.channelCount(), 23);
    // Exactly one upload more than before proves two things: the offline tick added none, and the
    // reconnect ran its start sequence once.
    EXPECT_EQ(engine.uploads, uploads + 1);
}

TEST_F(RealtimeServiceTest, TransientChannelFailuresEndTheConnectionOnlyWhenTheyReachTheCount)
{
    started();
    auto report = [&](const QString &table, ChannelStatus s, const QString &error = {}) {
        channels.channelOf(table)->onStatus(s, error);
    };
    // The limit is 23 transient failures in a row, and 22 stop one short of it. The count is
    // shared by all channels: failures on customers are reset by a success on notes. Without that
    // reset the second round would pass the limit with its first failure.
    for (int i = 0; i < 22; ++i)
        report("customers", ChannelStatus::timedOut);
    report("notes", ChannelStatus::subscribed); // resets the count
    for (int i = 0; i < 22; ++i)
        report("customers", ChannelStatus::channelError, "socket closed");
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::connected);
    EXPECT_EQ(service.channelCount(), 23);
    // A permanent failure is only logged.
    report("customers", ChannelStatus::channelError, "permission denied");
    EXPECT_EQ(service.channelCount(), 23);
    report("customers", ChannelStatus::timedOut);
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::error);
    EXPECT_EQ(service.channelCount(), 0);
    // A lost connection: the service starts again shortly, not at the next auto-sync.
    clock.advance(RealtimeSyncService::kReconnectMs);
    ASSERT_TRUE(ledger.settleUntil(
        [&] { return service.status() == RealtimeSyncService::Status::connected; }));
    EXPECT_EQ(service.channelCount(), 23);
}

TEST_F(RealtimeServiceTest, ShutdownForSignOutLeavesNoChannelTimerHeldChangeOrCursor)
{
    engine.highWaterMark = QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    started();
    // With a step running, the customer change is held instead of written, and the order change
    // leaves a debounce timer waiting. The shutdown then has something of both kinds to clear.
    engine.running = true;
    deliver("INSERT", "customers", customer("c1", "Eski", "2025-01-31T09:00:00.000Z"));
    deliver("INSERT", "orders", { { "id", "o1" } }); // a debounced sync waits
    EXPECT_EQ(service.heldEventCount(), 1);
    // The ids are copied so the callbacks of the closed channels can still be reached through
    // channels.all, which keeps its entries after they leave open_.
    const auto oldChannels = channels.order;

    service.shutdownForSignOut();
    EXPECT_EQ(service.channelCount(), 0);
    EXPECT_TRUE(channels.open_.isEmpty());
    EXPECT_FALSE(service.hasTimers());
    // No callback at all may remain on the clock: a timer surviving the sign-out could start a
    // sync against a wiped ledger.
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(service.heldEventCount(), 0);
    EXPECT_EQ(service.queuedEventCount(), 0);
    EXPECT_EQ(service.cursor(), std::nullopt);
    EXPECT_EQ(engine.cursorResets, 1);
    EXPECT_EQ(engine.storedCursor, std::nullopt);
    EXPECT_EQ(engine.watched.last(), QString());
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::disconnected);

    // A change the old channel still delivers writes nothing, and nothing runs later.
    engine.running = false;
    for (auto id : oldChannels) {
        if (channels.all.value(id).filter.table == QLatin1String("customers"))
            channels.all.value(id).onChange(
                changeOf("INSERT", "customers", customer("c2", "Geç", "2025-01-31T09:00:01.000Z")));
    }
    const int uploads = engine.uploads;
    clock.advance(RealtimeSyncService::kTickMs * 2);
    ledger.settle(10);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 0);
    EXPECT_EQ(engine.uploads, uploads);
}

// The first change is already waiting on the database and the second is queued behind it when the
// sign-out comes. Clearing the queue handles just the second; the first must notice after its read
// that the session has ended and skip the insert.
TEST_F(RealtimeServiceTest, AChangeInFlightAtSignOutStopsBeforeItsNextStep)
{
    started();
    ledger.hold(); // the stamp read of the first change waits on the database
    deliver("INSERT", "customers", customer("c1", "Eski", "2025-01-31T09:00:00.000Z"));
    deliver("INSERT", "customers", customer("c2", "Eski", "2025-01-31T09:00:00.000Z"));
    service.shutdownForSignOut();
    ledger.release();
    ledger.settle(10);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 0);
}

TEST_F(RealtimeServiceTest, TheBackgroundPausesTheForegroundResumesAndTheNetworkIsFollowed)
{
    started();
    struct Case
    {
        Qt::ApplicationState state;
        bool timersAfter;
    };
    // Each state builds on the one before, so the order matters. Inactive leaves the timers
    // running, as a window can lose focus while still in use; hidden and suspended stop them, and
    // active starts them again each time.
    const Case cases[] = { { Qt::ApplicationInactive, true }, { Qt::ApplicationHidden, false },
        { Qt::ApplicationActive, true }, { Qt::ApplicationSuspended, false },
        { Qt::ApplicationActive, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        service.onApplicationStateChanged(c.state);
        EXPECT_EQ(service.timersRunning(), c.timersAfter);
    }

    ManualConnectivity network;
    // From here the service reacts to the network object by itself, with no direct call to
    // onConnectivityChanged(). Losing the network acts at once; getting it back starts the
    // service, which takes time and is waited for.
    service.followConnectivity(network);
    network.setKinds({ QStringLiteral("none") });
    EXPECT_EQ(service.status(), RealtimeSyncService::Status::disconnected);
    EXPECT_EQ(service.channelCount(), 0);
    network.setKinds({ QStringLiteral("wifi") });
    ASSERT_TRUE(ledger.settleUntil(
        [&] { return service.status() == RealtimeSyncService::Status::connected; }));
    EXPECT_EQ(service.channelCount(), 23);
}
