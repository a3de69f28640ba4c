// The guest's records move into a new account at a real sign-up and reach the backend: every
// row re-owned, uploaded and marked synced. A move that breaks before its commit changes
// nothing, and the next sign-in of the same user completes it.

#include "client_fixture.h"

#include "core/analytics_service.h"
#include "core/backup_uploader.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_backup_uploader.h"
#include "sync/sync_service.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QJsonArray>

using namespace kp;
using namespace kp::test;

namespace {

const QString kGuest = GuestModeService::guestUserId;
const QString kEmail = QStringLiteral("misafir@example.com");
/// The guest's records: the business, 3 customers, 2 credit sales with their credits, 1
/// deleted note.
constexpr int kGuestRows = 1 + 3 + 2 + 2 + 1;

// Wires the real client, sync service and auth controller around a test ledger in which a guest
// already has records. A test only signs up or in through the client; the controller notices the
// new session and starts the move, and the sync parts then upload what it re-owned. The helpers
// count rows on both sides to tell when that has finished.
class GuestToAccount : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would carry on with no working backend.
        if (HasFatalFailure())
            return;
        // Has to be set before the sign-up: with confirmation automatic, signing up gives a
        // session at once, and that session is what sets off the move.
        setAuthSetting(QStringLiteral("mailer_autoconfirm"), true);
        client = makeClient();
        awaitTask(client->start());
        guest.setAnalytics(&analytics);
        // The processor and the status service come first because the sync service is built on
        // references to both.
        processor = std::make_unique<sync::ActionQueueProcessor>(
            ledger.handle(), *client, connectivity, clock, ids);
        status = std::make_unique<sync::BackupStatusService>(
            ledger.handle(), *client, *store, connectivity, clock);
        service = std::make_unique<sync::SyncService>(
            ledger.handle(), *client, *processor, *status, clock);
        // The uploader is registered process-wide and refers to this fixture's service, so
        // TearDown has to unregister it before the service goes.
        BackupUploader::setInstance(std::make_shared<sync::SyncBackupUploader>(*service));

        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return *client; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.analytics = &analytics;
        auth = std::make_unique<AuthController>(c);

        // Guest mode is started before the records are written because it creates the business
        // whose id they carry.
        const Result<db::Business> started = awaitTask(guest.startGuestMode());
        ASSERT_TRUE(started.isSuccess());
        businessId = started.value().id;
        writeGuestLedger();
        // Confirms that the planted rows lie in tables the move covers. Without it, a later count
        // of zero guest rows could be true from the start and prove nothing.
        ASSERT_EQ(rowsOf(kGuest), kGuestRows);
    }
    void TearDown() override
    {
        // Unregistered first, then the objects are released in the reverse order of their making.
        // This also runs after a failed SetUp, when some of the pointers are still null, and
        // resetting those does nothing.
        BackupUploader::setInstance(nullptr);
        auth.reset();
        service.reset();
        status.reset();
        processor.reset();
        ClientTest::TearDown();
    }

    void writeGuestLedger()
    {
        // The rows are planted with needs_sync = 0, as if there were nothing to send. They can
        // reach the backend only if the move itself marks them, so an upload that relied on an old
        // mark would fail the test.
        ledger.sync([&](db::SqliteConnection &c) {
            for (const QString &name :
                { QStringLiteral("Ayşe"), QStringLiteral("Mehmet"), QStringLiteral("Fatma") })
                c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                         "needs_sync) VALUES (?, ?, ?, ?, 0)"),
                    { QStringLiteral("cust-") + name, kGuest, businessId, name });
            // Both sales belong to the same customer, and each credit points to its own sale: i =
            // 2 gives sale-2, VRS-2 and credit-2 with 100.0. The links between rows have to
            // survive the change of owner.
            for (int i = 1; i <= 2; ++i) {
                const QString sale = QStringLiteral("sale-%1").arg(i);
                c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, "
                                         "customer_id, sale_number, sale_type, total_amount, "
                                         "needs_sync) VALUES (?, ?, ?, 'cust-Ayşe', ?, 'credit', "
                                         "?, 0)"),
                    { sale, kGuest, businessId, QStringLiteral("VRS-%1").arg(i), 50.0 * i });
                c.execute(QStringLiteral("INSERT INTO credits (id, user_id, business_id, "
                                         "customer_id, sale_id, total_amount, needs_sync) VALUES "
                                         "(?, ?, ?, 'cust-Ayşe', ?, ?, 0)"),
                    { QStringLiteral("credit-%1").arg(i), kGuest, businessId, sale, 50.0 * i });
            }
            // A note that is deleted only by its mark. It has to move and upload like the others,
            // so that the deletion is known to the new account.
            c.execute(QStringLiteral("INSERT INTO notes (id, user_id, business_id, title, "
                                     "deleted_at, needs_sync) VALUES ('note-1', ?, ?, 'Eski "
                                     "not', 1750000000, 0)"),
                { kGuest, businessId });
        });
    }

    /// Rows of the moved tables owned by the user id.
    int rowsOf(const QString &userId)
    {
        // Sums over the service's own list of tables, so a table added to the move is counted here
        // without a change. Table names are joined into the text because SQL can bind values but
        // not names.
        int total = 0;
        for (const QString &table : GuestModeService::movedTables())
            total += ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table
                    + QStringLiteral(" WHERE user_id = ?"),
                { userId });
        return total;
    }
    // Counts rows still to be sent, whoever owns them, in the five tables that the fixture fills.
    int waitingRows()
    {
        int total = 0;
        for (const char *table : { "businesses", "customers", "sales", "credits", "notes" })
            total += ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table
                + QStringLiteral(" WHERE needs_sync = 1"));
        return total;
    }
    /// The server's rows of a table that belong to the user.
    QJsonArray serverRows(const QString &table, const QString &userId)
    {
        QJsonArray mine;
        for (const QJsonValue &v : dump(table))
            if (v.toObject().value("user_id").toString() == userId)
                mine.append(v);
        return mine;
    }
    /// Waits until the move has run and everything it re-owned was sent.
    bool movedAndSent()
    {
        return ledger.settleUntil(
            [&] {
                // No single condition is enough. The move is also not running before it has begun,
                // and the planted rows start with nothing waiting, so the guest count of zero is
                // what shows that it took place. The processor is asked last because it may still
                // be finishing after the marks are cleared.
                return !auth->isGuestMigrationRunning() && rowsOf(kGuest) == 0 && waitingRows() == 0
                    && !processor->isProcessing();
            },
            20000);
    }
    void expectEverythingOnTheBackend(const QString &userId)
    {
        EXPECT_EQ(rowsOf(userId), kGuestRows);
        EXPECT_EQ(serverRows(QStringLiteral("businesses"), userId).size(), 1);
        EXPECT_EQ(serverRows(QStringLiteral("customers"), userId).size(), 3);
        EXPECT_EQ(serverRows(QStringLiteral("sales"), userId).size(), 2);
        EXPECT_EQ(serverRows(QStringLiteral("credits"), userId).size(), 2);
        const QJsonArray notes = serverRows(QStringLiteral("notes"), userId);
        // Guards the at(0) below. In a helper a failed ASSERT leaves only the helper, so the
        // calling test goes on but is still marked as failed.
        ASSERT_EQ(notes.size(), 1);
        EXPECT_FALSE(notes.at(0).toObject().value("deleted_at").isNull()); // still deleted there
        // An empty queue shows that nothing was left behind for a later attempt.
        EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")), 0);
        // A finished move turns guest mode off and removes the recorded owner, so a later sign-in
        // finds nothing to resume.
        EXPECT_EQ(memory->read(GuestModeService::activeKey), QStringLiteral("0"));
        EXPECT_FALSE(memory->read(GuestModeService::migrationOwnerKey).has_value());
    }

    // Members are destroyed in reverse order, so the ledger and the stores stand before the
    // services that use them.
    TestLedger ledger;
    Clock &clock = Clock::system();
    IdSource &ids = IdSource::system();
    ManualConnectivity connectivity;
    // Kept beside the store that wraps it, so the tests can read the saved values directly.
    std::shared_ptr<MemorySecureStoreBackend> memory = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(memory);
    GuestModeService guest { store, ledger.handle(), clock, ids };
    AnalyticsService analytics;
    std::unique_ptr<HttpBackendClient> client;
    std::unique_ptr<sync::ActionQueueProcessor> processor;
    std::unique_ptr<sync::BackupStatusService> status;
    std::unique_ptr<sync::SyncService> service;
    std::unique_ptr<AuthController> auth;
    QString businessId;
};

} // namespace

TEST_F(GuestToAccount, ASignUpReownsEveryGuestRowAndUploadsIt)
{
    // The sign-up goes through the client and not the controller, so the move runs only if the
    // controller reacts to the new session by itself.
    const auto up = awaitTask(client->signUp({ kEmail, {} }, kPassword));
    ASSERT_TRUE(up.isSuccess()) << qPrintable(up.failure().toString());
    // Asserted before the session is read on the next line, as a sign-up can succeed without one.
    ASSERT_TRUE(up.value().has_value()); // signed in at once
    const QString userId = up.value()->userId;

    ASSERT_TRUE(movedAndSent());
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    expectEverythingOnTheBackend(userId);
}

// The trigger fires for each notes row whose user_id is updated, so it needs the planted note to
// have an effect. RAISE(ABORT) undoes only the statement that failed; that the tables moved before
// it also return to the guest depends on the move running in one transaction. A TEMP trigger is
// seen only by the connection that made it, so the move has to use that same connection.
TEST_F(GuestToAccount, AMoveBrokenBeforeItsCommitChangesNothingAndTheNextSignInCompletesIt)
{
    // The last table of the move refuses its update: the whole move rolls back.
    ledger.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_move BEFORE UPDATE OF user_id ON notes "
                               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    const auto up = awaitTask(client->signUp({ kEmail, {} }, kPassword));
    // The sign-up is still reported as a success: a failed move does not undo the new account.
    ASSERT_TRUE(up.isSuccess()) << qPrintable(up.failure().toString());
    const QString userId = up.value()->userId;
    // movedAndSent() cannot be used here, since it waits for the guest rows to be gone and they
    // are meant to stay.
    ASSERT_TRUE(ledger.settleUntil([&] { return !auth->isGuestMigrationRunning(); }, 20000));
    // Lets remaining work run first, so that the zero counts below do not pass merely because an
    // upload had not started yet.
    ledger.settle();

    EXPECT_EQ(rowsOf(kGuest), kGuestRows);
    EXPECT_EQ(rowsOf(userId), 0);
    // The membership and the queue entries have to vanish with the rollback too, or the backend
    // could be sent rows of a move that did not happen.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members")), 0);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")), 0);
    EXPECT_EQ(memory->read(GuestModeService::activeKey), QStringLiteral("1"));
    // The owner is kept in the secure store, outside the database, so the rollback does not erase
    // it. Together with the active mark it records that this user's move is still due.
    EXPECT_EQ(memory->read(GuestModeService::migrationOwnerKey), userId);
    EXPECT_EQ(serverRows(QStringLiteral("customers"), userId).size(), 0);

    // The cause goes away; the user signs in again later.
    ledger.exec(QStringLiteral("DROP TRIGGER refuse_move"));
    // Signing out must leave the guest's records and the recorded owner in place, as the next
    // sign-in needs both.
    ASSERT_TRUE(awaitTask(client->signOut()).isSuccess());
    ASSERT_TRUE(awaitTask(client->signInWithPassword({ kEmail, {} }, kPassword)).isSuccess());
    ASSERT_TRUE(movedAndSent());
    // The resumed move is held to the same result as an unbroken one, with the same row counts, so
    // nothing is lost or doubled by the second attempt.
    expectEverythingOnTheBackend(userId);
}
