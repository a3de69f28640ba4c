// Working without an account: the guest business, the counters and prompts, and the move of
// the guest's rows into an account, which must be all or nothing.

#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/guest_mode_service.h"
#include "support/await_task.h"
#include "support/configured_backend.h"
#include "support/recording_analytics.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Drives one guest service over two stores that a test can read and alter directly: SQL rows in
// the ledger and string flags in the secure store backend. Most tests start guest mode first,
// because the rows they add need the id of the business it returns, then call the service and
// check both stores as well as its answer. The flags decide whether a move or prompt may happen,
// while the rows decide what is moved or counted. Faults come from a closed ledger, failing reads
// or a trigger that aborts an update.
const QString kGuest = GuestModeService::guestUserId;

using kp::test::RecordingAnalytics;

// gtest builds a new fixture for each test, so rows, flags and recorded events never carry over
// from one test to the next.
class GuestMode : public ::testing::Test
{
protected:
    GuestMode()
    {
        // The constructor body runs after all members exist, so the service can be given a pointer
        // to analytics although that member is declared after it.
        analytics.init(&recorder, nullptr);
        service.setAnalytics(&analytics);
    }

    // Reads the backend without going through the service, so a test sees the raw value. The
    // placeholder keeps a removed key distinct from one holding an empty string.
    QString stored(const QString &key)
    {
        return backend->read(key).value_or(QStringLiteral("<none>"));
    }
    db::Business startGuest()
    {
        // The check below is an EXPECT because gtest's ASSERT macros return without a value and so
        // compile only in void functions.
        Result<db::Business> r = awaitTask(service.startGuestMode());
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        return r.value();
    }
    /// A guest customer with one credit sale of the business, and a visit of a route day.
    void addGuestLedger(const QString &businessId, int credits = 1)
    {
        // Adds 2 + 2 * credits rows: one customer, one visit, and a sale with its credit per
        // round. That is 4 rows by default and 6 for two credits, plus the business from
        // startGuest(). Parents go in first, so each sale names an existing customer and each
        // credit an existing sale.
        ledger.sync([&](db::SqliteConnection &c) {
            c.execute(
                QStringLiteral(
                    "INSERT INTO customers (id, user_id, business_id, name) VALUES (?, ?, ?, ?)"),
                { QStringLiteral("cust-1"), kGuest, businessId, QStringLiteral("Ayşe") });
            for (int i = 0; i < credits; ++i) {
                const QString sale = QStringLiteral("sale-") + QString::number(i);
                c.execute(
                    QStringLiteral(
                        "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                        "sale_type, total_amount) VALUES (?, ?, ?, ?, ?, 'credit', 10)"),
                    { sale, kGuest, businessId, QStringLiteral("cust-1"),
                        QStringLiteral("VRS-") + QString::number(i) });
                c.execute(
                    QStringLiteral(
                        "INSERT INTO credits (id, user_id, business_id, customer_id, sale_id, "
                        "total_amount) VALUES (?, ?, ?, ?, ?, 10)"),
                    { QStringLiteral("credit-") + QString::number(i), kGuest, businessId,
                        QStringLiteral("cust-1"), sale });
            }
            c.execute(
                QStringLiteral(
                    "INSERT INTO route_visits (id, user_id, business_id, customer_id, visit_date, "
                    "outcome) VALUES ('visit-1', ?, ?, 'cust-1', 0, 'visited')"),
                { kGuest, businessId });
        });
    }
    // The guest business counts as a record too, so the answer right after startGuest() is 1, not
    // 0.
    int guestRows() { return awaitTask(service.countGuestRecords()); }

    kp::test::TestLedger ledger;
    // Shared with the service's SecureStore, so a flag written here by a test is what the service
    // reads next.
    std::shared_ptr<MemorySecureStoreBackend> backend
        = std::make_shared<MemorySecureStoreBackend>();
    // Later than the rows' own stamps, which the ledger writes by the real clock: an edit is never
    // stamped earlier than the version it was made from.
    FakeClock clock { QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC) };
    SequentialIds ids;
    // Must stay declared after the backend, ledger, clock and ids it is built from: C++
    // initialises members in declaration order.
    GuestModeService service { std::make_shared<SecureStore>(backend), ledger.handle(), clock,
        ids };
    RecordingAnalytics recorder;
    AnalyticsService analytics;
};

} // namespace

TEST_F(GuestMode, StartCreatesOneGuestBusinessAndTurnsGuestModeOn)
{
    EXPECT_FALSE(awaitTask(service.isGuestModeActive()));
    const db::Business first = startGuest();
    EXPECT_EQ(first.userId, kGuest);
    EXPECT_EQ(first.name, u"Kalvoren");
    EXPECT_EQ(first.businessMode, u"retail");
    EXPECT_EQ(first.businessType, u"retail");
    EXPECT_EQ(first.currency, u"TRY");
    EXPECT_TRUE(first.isActive);
    // A guest row starts unmarked for sync; the move into an account is what sets needs_sync to 1.
    EXPECT_FALSE(first.needsSync);
    EXPECT_EQ(first.createdAt, first.updatedAt);
    EXPECT_EQ(stored(GuestModeService::activeKey), u"1");
    EXPECT_TRUE(awaitTask(service.isGuestModeActive()));

    // The next start (welcome screen, then every program start) answers the same row.
    const db::Business second = startGuest();
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses")), 1);
    // The owner membership is created by the move, since before it there is no account to own the
    // business.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members")), 0);
}

TEST_F(GuestMode, StartWithoutLedgerFailsButLeavesGuestModeOn)
{
    // Shares the fixture's backend, so the flag this instance writes can be read through stored().
    GuestModeService closed { std::make_shared<SecureStore>(backend), kp::test::closedLedger(),
        clock, ids };
    const Result<db::Business> r = awaitTask(closed.startGuestMode());
    ASSERT_TRUE(r.isFailure());
    EXPECT_TRUE(r.failure().message().startsWith(u"Deneme modu başlatılamadı: "))
        << r.failure().message().toStdString();
    // The flag stays on although no business could be made, so "1" alone doesn't prove that a
    // guest business exists.
    EXPECT_EQ(stored(GuestModeService::activeKey), u"1");
}

TEST_F(GuestMode, GuestModeIsOnOnlyForExactlyOne)
{
    // The value is compared as it stands: " 1" shows that nothing is trimmed, "true" that no
    // boolean words are accepted.
    for (const QString &value :
        { QStringLiteral("0"), QStringLiteral("true"), QStringLiteral(" 1"), QString() }) {
        backend->write(GuestModeService::activeKey, value);
        EXPECT_FALSE(awaitTask(service.isGuestModeActive())) << value.toStdString();
    }
    backend->write(GuestModeService::activeKey, QStringLiteral("1"));
    // The stored value is a valid "1" at this point, so the false below can come only from the
    // failed read, which counts as off.
    backend->failReads = true;
    EXPECT_FALSE(awaitTask(service.isGuestModeActive()));
}

TEST_F(GuestMode, MoveReownsEveryGuestRowInOneStepAndMakesTheUserOwner)
{
    const db::Business business = startGuest();
    addGuestLedger(business.id);
    // The note starts with needs_sync = 0, so the stamp check after the move proves that the move
    // set it, on a deleted row as well.
    ledger.sync([&](db::SqliteConnection &c) {
        // A soft-deleted guest note moves too.
        c.execute(QStringLiteral(
                      "INSERT INTO notes (id, user_id, business_id, title, deleted_at, needs_sync) "
                      "VALUES ('note-1', ?, ?, 'x', 5, 0)"),
            { kGuest, business.id });
    });
    const int before = guestRows();
    EXPECT_EQ(before, 6); // business, customer, sale, credit, visit, note

    const Result<int> r = awaitTask(service.migrateGuestData(QStringLiteral("user-7")));
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    // The result counts re-owned rows only: the new membership row is not among the 6.
    EXPECT_EQ(r.value(), before);
    EXPECT_EQ(guestRows(), 0);

    // The exact match on updated_at relies on the fake clock standing still between the move and
    // this read.
    const qint64 now = clock.nowSeconds();
    for (const QString &table : GuestModeService::movedTables()) {
        const QString where = QStringLiteral(" WHERE user_id = 'user-7'");
        const int moved = ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table + where);
        const int stamped = ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table + where
                + QStringLiteral(" AND needs_sync = 1 AND updated_at = ?"),
            { now });
        EXPECT_EQ(moved, stamped) << table.toStdString();
    }
    // The loop compares two counts, and 0 moved with 0 stamped would also agree. This check names
    // the table and its expected row itself.
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM route_visits WHERE user_id = 'user-7'")),
        1);
    EXPECT_EQ(ledger.count(
                  QStringLiteral("SELECT COUNT(*) FROM business_members WHERE user_id = 'user-7' "
                                 "AND business_id = ? AND role = 'owner'"),
                  { business.id }),
        1);
    // The two keys end differently: the mode flag is written as "0", while the marker is removed.
    EXPECT_EQ(stored(GuestModeService::activeKey), u"0");
    EXPECT_EQ(stored(GuestModeService::migrationOwnerKey), u"<none>");
}

TEST_F(GuestMode, FailureInOneTableRollsTheWholeMoveBackAndKeepsGuestModeAndMarker)
{
    const db::Business business = startGuest();
    addGuestLedger(business.id);
    // One table refuses the update, as a damaged table or a full disk would.
    ledger.sync([](db::SqliteConnection &c) {
        // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves the transaction
        // open. Tables updated before credits go back only if the whole transaction is rolled
        // back, which the unchanged counts below check.
        c.exec(QStringLiteral("CREATE TRIGGER refuse_credit_move BEFORE UPDATE ON credits "
                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    });
    const int before = guestRows();

    const Result<int> r = awaitTask(service.migrateGuestData(QStringLiteral("user-7")));
    ASSERT_TRUE(r.isFailure());
    EXPECT_TRUE(r.failure().message().startsWith(u"Deneme verisi taşınamadı: "));
    EXPECT_TRUE(r.failure().message().contains(u"disk I/O error"));

    EXPECT_EQ(guestRows(), before);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members")), 0);
    // The guest business started with needs_sync = 0, so a count of 0 means that its stamp was
    // undone or never made.
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE needs_sync = 1")), 0);
    EXPECT_EQ(stored(GuestModeService::activeKey), u"1");
    // The marker lives in the secure store, outside the ledger's transaction, so it survives the
    // rollback and tells whose move is unfinished.
    EXPECT_EQ(stored(GuestModeService::migrationOwnerKey), u"user-7");

    // The next sign-in of the same user finishes the move once the table answers again.
    ledger.sync(
        [](db::SqliteConnection &c) { c.exec(QStringLiteral("DROP TRIGGER refuse_credit_move")); });
    backend->write(
        GuestModeService::activeKey, QStringLiteral("0")); // even with guest mode already off
    // With the flag at "0", only the marker naming user-7 can let this move run.
    awaitTask(service.migrateIfNeeded(QStringLiteral("user-7")));
    EXPECT_EQ(guestRows(), 0);
    EXPECT_EQ(stored(GuestModeService::migrationOwnerKey), u"<none>");
    // An ASSERT, since the next lines index the list. One event in total also shows that the
    // failed attempt sent none.
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].first, u"hesapsiz_hesaba_donustu");
    // The event carries the full count, here 5: business, customer, sale, credit and visit. The
    // rolled-back attempt takes nothing off it.
    EXPECT_EQ(
        recorder.events[0].second.value(QStringLiteral("tasinan_kayit_sayisi")).toInt(), before);
}

TEST_F(GuestMode, InvalidTargetWritesNothingNotEvenTheMarker)
{
    startGuest();
    // The guest id is refused like an empty one, as a move from the guest to itself would change
    // no owner.
    for (const QString &user : { QString(), kGuest }) {
        const Result<int> r = awaitTask(service.migrateGuestData(user));
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r.failure().kind(), FailureKind::Validation);
        EXPECT_EQ(r.failure().message(), u"Geçersiz kullanıcı kimliği");
    }
    // Validation has to come before the marker is written, or a refused id would be left behind as
    // a pending move.
    EXPECT_EQ(stored(GuestModeService::migrationOwnerKey), u"<none>");
    EXPECT_EQ(guestRows(), 1);
}

TEST_F(GuestMode, MoveWithNothingToMoveStillEndsGuestModeAndSendsNoEvent)
{
    // Sets the flag without startGuest(), so guest mode is on while the ledger holds no guest row.
    // Moving 0 rows counts as success, not as failure.
    backend->write(GuestModeService::activeKey, QStringLiteral("1"));
    awaitTask(service.migrateIfNeeded(QStringLiteral("user-7")));
    EXPECT_EQ(stored(GuestModeService::activeKey), u"0");
    EXPECT_EQ(stored(GuestModeService::migrationOwnerKey), u"<none>");
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(GuestMode, MigrationRunsOnlyForGuestModeOrThisUsersMarker)
{
    const db::Business business = startGuest();
    backend->write(GuestModeService::activeKey, QStringLiteral("0"));
    // Neither condition holds for user-7 now: guest mode is off and the marker names another user,
    // so the business stays with the guest.
    backend->write(GuestModeService::migrationOwnerKey, QStringLiteral("someone-else"));
    awaitTask(service.migrateIfNeeded(QStringLiteral("user-7")));
    EXPECT_EQ(guestRows(), 1);
    EXPECT_FALSE(awaitTask(service.hasPendingMigrationFor(QStringLiteral("user-7"))));
    EXPECT_TRUE(awaitTask(service.hasPendingMigrationFor(QStringLiteral("someone-else"))));
    EXPECT_FALSE(awaitTask(service.hasPendingMigrationFor(QString())));

    // A user who already has a membership of the business keeps it as it is.
    ledger.sync([&](db::SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                                 "VALUES ('m1', ?, 'user-7', 'staff')"),
            { business.id });
    });
    // The marker still names someone else; guest mode being on is enough by itself to let user-7
    // take the rows.
    backend->write(GuestModeService::activeKey, QStringLiteral("1"));
    awaitTask(service.migrateIfNeeded(QStringLiteral("user-7")));
    EXPECT_EQ(guestRows(), 0);
    EXPECT_EQ(ledger.count(
                  QStringLiteral("SELECT COUNT(*) FROM business_members WHERE user_id = 'user-7' "
                                 "AND role = 'staff'")),
        1);
    // Together with the staff check, a total of 1 shows that no owner row was added beside the
    // existing membership.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members")), 1);
}

TEST_F(GuestMode, CountersSkipDeletedCreditsAndCustomersOfOtherBusinesses)
{
    const db::Business business = startGuest();
    addGuestLedger(business.id, 2);
    ledger.sync([&](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE credits SET deleted_at = 1 WHERE id = 'credit-0'"));
    });
    EXPECT_EQ(awaitTask(service.countGuestCredits()), 1);
    EXPECT_EQ(awaitTask(service.countGuestCustomers(business.id)), 1);
    EXPECT_EQ(awaitTask(service.countGuestCustomers(QStringLiteral("other"))), 0);
    // Soft-deleted rows still count as records to move.
    EXPECT_EQ(guestRows(), 1 + 1 + 2 + 2 + 1);
}

TEST_F(GuestMode, BackupPromptsAreOfferedOnceEachAtTheirThreshold)
{
    // Prompts need a configured backend, so the scope object is held for the whole test.
    test::ConfiguredBackendScope configured;
    const db::Business business = startGuest();
    addGuestLedger(business.id, 2);
    // Two credits are one short of the first threshold, 3. This refusal must not use up the
    // prompt, which is still due below.
    EXPECT_FALSE(awaitTask(service.shouldShowBackupPrompt()));
    ledger.sync([&](db::SqliteConnection &c) {
        c.execute(
            QStringLiteral(
                "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
                "total_amount) VALUES ('s3', ?, ?, 'cust-1', 'VRS-9', 'credit', 1)"),
            { kGuest, business.id });
        c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                 "sale_id, total_amount) "
                                 "VALUES ('c3', ?, ?, 'cust-1', 's3', 1)"),
            { kGuest, business.id });
    });
    EXPECT_TRUE(awaitTask(service.shouldShowBackupPrompt()));
    // Asking is not a plain read: the call that answers true also marks the prompt as shown. A
    // caller has to act on the first true, because asking again gives false.
    EXPECT_FALSE(awaitTask(service.shouldShowBackupPrompt()));
    EXPECT_FALSE(awaitTask(service.shouldShowSecondBackupPrompt())); // 3 of 5

    ledger.sync([&](db::SqliteConnection &c) {
        // Adds credits 4 and 5, which brings the count from 3 to the second threshold, 5.
        for (int i = 4; i <= 5; ++i) {
            const QString n = QString::number(i);
            c.execute(QStringLiteral(
                          "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                          "sale_type, total_amount) VALUES (?, ?, ?, 'cust-1', ?, 'credit', 1)"),
                { QStringLiteral("s") + n, kGuest, business.id, QStringLiteral("V") + n });
            c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                     "sale_id, total_amount) "
                                     "VALUES (?, ?, ?, 'cust-1', ?, 1)"),
                { QStringLiteral("c") + n, kGuest, business.id, QStringLiteral("s") + n });
        }
    });
    EXPECT_TRUE(awaitTask(service.shouldShowSecondBackupPrompt()));
    EXPECT_FALSE(awaitTask(service.shouldShowSecondBackupPrompt()));

    // Without guest mode no prompt is offered at all.
    backend->write(GuestModeService::backupPromptKey, QStringLiteral("0"));
    backend->write(GuestModeService::activeKey, QStringLiteral("0"));
    EXPECT_FALSE(awaitTask(service.shouldShowBackupPrompt()));
}

TEST_F(GuestMode, WithoutABackendNoPromptLeadsToAnAccountThatCannotBeOpened)
{
    const db::Business business = startGuest();
    // Six credits pass both thresholds, 3 and 5, which leaves the unconfigured backend as the one
    // reason for the refusals.
    addGuestLedger(business.id, 6);
    EXPECT_FALSE(awaitTask(service.shouldShowBackupPrompt()));
    EXPECT_FALSE(awaitTask(service.shouldShowSecondBackupPrompt()));
    // Has to come after the two refused calls: the prompt is still offered now only if they did
    // not mark it as shown.
    test::ConfiguredBackendScope configured;
    EXPECT_TRUE(awaitTask(service.shouldShowBackupPrompt())) << "the flags were left untouched";
}
