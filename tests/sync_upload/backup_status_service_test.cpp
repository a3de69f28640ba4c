// The backup status service over a real test ledger: which waiting rows count, the stamp per
// user and business, and the status that never fails.

#include "sync/backup_status_service.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/migrations/schema_migrator.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/query_plans.h"
#include "sync/synced_tables.h"
#include "sync/waiting_rows.h"
#include "sync_fakes.h"
#include "sync_queue/queue_fixture.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using kp::test::awaitTask;

namespace {

const QString kShop = QStringLiteral("b-shop");
const QString kOther = QStringLiteral("b-other");

struct StatusFixture
{
    test::TestLedger ledger;
    test::LedgerRows rows { ledger };
    test::SessionBackend backend;
    std::shared_ptr<MemorySecureStoreBackend> storage
        = std::make_shared<MemorySecureStoreBackend>();
    SecureStore store { storage };
    FakeClock clock { QDateTime(QDate(2025, 1, 31), QTime(21, 59, 0, 250), Qt::UTC) };
    ManualConnectivity connectivity { { QStringLiteral("wifi") } };
    BackupStatusService service { ledger.handle(), backend, store, connectivity, clock };

    StatusFixture()
    {
        rows.business(kShop, QStringLiteral("owner-1"));
        rows.business(kOther, QStringLiteral("owner-2"));
    }
    int pending(const QString &business)
    {
        const Result<int> r = awaitTask(service.countPending(business));
        EXPECT_TRUE(r.isSuccess());
        return r.isSuccess() ? r.value() : -1;
    }
};

} // namespace

TEST(BackupStatusCount, CountsTheBusinesssOwnWaitingRows)
{
    StatusFixture f;
    f.ledger.exec(QStringLiteral("UPDATE businesses SET needs_sync = 1"));
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    // A soft-deleted row still waits for upload: its deletion must reach the backend.
    f.rows.customer(QStringLiteral("c2"), kShop, true, true);
    f.rows.customer(QStringLiteral("c3"), kShop, false);
    f.rows.customer(QStringLiteral("c4"), kOther, true);
    f.rows.sale(QStringLiteral("s1"), kShop, true);
    f.rows.saleItem(QStringLiteral("i1"), kShop, QStringLiteral("s1"), true);
    // An item counts by its own business_id, whatever business its sale has.
    f.rows.saleItem(QStringLiteral("i2"), kOther, QStringLiteral("s1"), true);
    f.rows.ocrCorrection(QStringLiteral("o1"), kShop);

    struct Case
    {
        QString business;
        int expected;
    };
    // Shop: its own businesses row, c1, c2, s1, i1, o1. Other: its own row, c4, i2.
    for (const Case &c : { Case { kShop, 6 }, Case { kOther, 3 } }) {
        SCOPED_TRACE(c.business.toStdString());
        EXPECT_EQ(f.pending(c.business), c.expected);
    }
}

TEST(BackupStatusCount, EveryCountedTableIsLookedAt)
{
    StatusFixture f;
    ASSERT_EQ(backupCountOrder().size(), 22);
    EXPECT_EQ(backupCountOrder().first(), QStringLiteral("businesses"));
    EXPECT_EQ(f.pending(kShop), 0);
    f.ledger.exec(QStringLiteral("UPDATE businesses SET needs_sync = 1 WHERE id = ?"), { kShop });
    EXPECT_EQ(f.pending(kShop), 1);
    EXPECT_EQ(f.pending(kOther), 0);
}

TEST(BackupStatusCount, EachTableIsCountedOffItsIndexOfWaitingRows)
{
    // The count runs on a timer while the program is open: a plan that reads a table's rows
    // costs the whole ledger every few seconds on the one database thread.
    StatusFixture f;
    f.ledger.sync([](db::SqliteConnection &c) { db::SchemaMigrator(c).createQueryIndexes(); });
    test::StatementRecorder recorder;
    f.ledger.sync([&](db::SqliteConnection &c) { recorder.start(c); });
    EXPECT_EQ(f.pending(kShop), 0);
    f.ledger.sync([&](db::SqliteConnection &c) { recorder.stop(c); });
    ASSERT_EQ(recorder.statements.size(), backupCountOrder().size());
    for (const QString &sql : recorder.statements) {
        SCOPED_TRACE(sql.toStdString());
        const QString plan = f.ledger.sync(
            [&](db::SqliteConnection &c) { return test::queryPlan(c, sql, kShop); });
        EXPECT_TRUE(test::readsOffAnIndex(plan)) << plan.toStdString();
        const QString table
            = sql.section(QStringLiteral("FROM "), 1).section(QLatin1Char(' '), 0, 0);
        if (table != QLatin1String("businesses")) {
            EXPECT_TRUE(plan.contains(QStringLiteral("idx_%1_pending").arg(table)))
                << plan.toStdString();
        }
    }
}

TEST(BackupStatusCount, AFailingTableFailsTheWholeCount)
{
    StatusFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.ledger.exec(QStringLiteral("DROP TABLE expenses"));
    const Result<int> r = awaitTask(f.service.countPending(kShop));
    ASSERT_TRUE(r.isFailure());

    const BackupStatus status = awaitTask(f.service.getStatus(kShop));
    EXPECT_FALSE(status.pendingCount.has_value());
}

TEST(BackupStatusCount, ADatabaseThatIsNotOpenFails)
{
    test::SessionBackend backend;
    SecureStore store { std::make_shared<MemorySecureStoreBackend>() };
    FakeClock clock;
    ManualConnectivity connectivity { { QStringLiteral("none") } };
    BackupStatusService service { db::DatabaseHandle(nullptr), backend, store, connectivity,
        clock };
    const Result<int> r = awaitTask(service.countPending(kShop));
    ASSERT_TRUE(r.isFailure());
    const BackupStatus status = awaitTask(service.getStatus(kShop));
    EXPECT_EQ(status, (BackupStatus { std::nullopt, std::nullopt, false }));
    // A failed count while offline is unverified, never "safe on this device".
    EXPECT_EQ(backupStatusFace(status, clock.now()).state, BackupState::unverified);
}

TEST(BackupStamp, WrittenPerUserAndBusinessAndReadBackForTheSignedInUser)
{
    StatusFixture f;
    f.backend.signIn(QStringLiteral("owner-1"));
    awaitTask(f.service.writeBackupStamp(kShop, QStringLiteral("owner-1")));

    const QString key = QStringLiteral("last_backup_at_owner-1_") + kShop;
    const Result<std::optional<QString>> stored = awaitTask(f.store.read(key));
    ASSERT_TRUE(stored.isSuccess());
    ASSERT_TRUE(stored.value().has_value());
    EXPECT_EQ(*stored.value(), backupStampText(f.clock.now().toLocalTime()));

    EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)), f.clock.now().toLocalTime());
    // Another business, another user, and no session see no backup.
    EXPECT_EQ(awaitTask(f.service.readLastBackup(kOther)), std::nullopt);
    f.backend.signIn(QStringLiteral("owner-2"));
    EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)), std::nullopt);
    f.backend.signOut();
    EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)), std::nullopt);
}

TEST(BackupStamp, UnreadableOrFailingStampsGiveNone)
{
    StatusFixture f;
    f.backend.signIn(QStringLiteral("owner-1"));
    const QString key = lastBackupKey(QStringLiteral("owner-1"), kShop);
    for (const QString &bad : { QString(), QStringLiteral("yesterday") }) {
        SCOPED_TRACE(bad.toStdString());
        f.storage->write(key, bad);
        EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)), std::nullopt);
    }
    f.storage->write(key, QStringLiteral("2025-01-31T09:15:02"));
    f.storage->failReads = true;
    EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)), std::nullopt);
    f.storage->failReads = false;

    // A failed write leaves the previous time and never fails the caller.
    f.storage->failWrites = true;
    awaitTask(f.service.writeBackupStamp(kShop, QStringLiteral("owner-1")));
    f.storage->failWrites = false;
    EXPECT_EQ(awaitTask(f.service.readLastBackup(kShop)),
        std::optional(QDateTime(QDate(2025, 1, 31), QTime(9, 15, 2), Qt::LocalTime)));
}

TEST(BackupStatusRead, StatusCombinesCountStampAndConnection)
{
    StatusFixture f;
    f.backend.signIn(QStringLiteral("owner-1"));
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    f.rows.customer(QStringLiteral("c3"), kShop, true);
    struct Case
    {
        QStringList kinds;
        bool online;
    };
    for (const Case &c : { Case { { QStringLiteral("none") }, false }, Case { {}, false },
             Case { { QStringLiteral("ethernet") }, true } }) {
        SCOPED_TRACE(c.kinds.join(QLatin1Char(',')).toStdString());
        f.connectivity.setKinds(c.kinds);
        const BackupStatus status = awaitTask(f.service.getStatus(kShop));
        EXPECT_EQ(status, (BackupStatus { 3, std::nullopt, c.online }));
    }
    // A connectivity check that fails counts as offline.
    f.connectivity.setKinds({ QStringLiteral("wifi") });
    f.connectivity.failNextCheck(AppFailure(QStringLiteral("no answer")));
    EXPECT_FALSE(awaitTask(f.service.getStatus(kShop)).isOnline);

    f.connectivity.setKinds({ QStringLiteral("none") });
    const BackupStatusFace face
        = backupStatusFace(awaitTask(f.service.getStatus(kShop)), f.clock.now());
    EXPECT_EQ(face.state, BackupState::offline);
    EXPECT_EQ(face.tone, BackupTone::warning);
    EXPECT_EQ(face.icon, BackupIcon::cloudOff);
    EXPECT_TRUE(face.showsRing);
    EXPECT_EQ(face.text, QStringLiteral("İnternet yok · 3 kayıt bu bilgisayarda güvende"));
}

namespace {

/// The status service beside the real upload queue and its processor, over one fake backend:
/// what the processor records of a failed upload is what the status reads.
struct QueuedStatusFixture : test::QueueFixture
{
    SecureStore store { std::make_shared<MemorySecureStoreBackend>() };
    BackupStatusService service { ledger.handle(), backend, store, connectivity, clock };

    QueuedStatusFixture()
    {
        ledger.exec("INSERT INTO businesses (id, user_id, name, needs_sync) VALUES (?, 'u', 'D', "
                    "0), (?, 'u', 'E', 0)",
            { kShop, kOther });
    }
    /// A waiting customer of the business with its upload queued.
    void waitingCustomer(const QString &id, const QString &business)
    {
        ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync) VALUES "
                    "(?, 'u', ?, 'Bayi', 1)",
            { id, business });
        queueCurrent(id, business);
    }
    /// Queues the customer's upload in the server form the upload run sends.
    void queueCurrent(const QString &id, const QString &business)
    {
        const QJsonObject data = ledger.sync([&](db::SqliteConnection &c) {
            return *currentServerRow(c, QStringLiteral("customers"), id, { business, false });
        });
        queueRow(QStringLiteral("customers"), data);
    }
    int probes() const
    {
        int n = 0;
        for (const test::SentRequest &r : backend.sent)
            n += r.target == QStringLiteral("businesses") ? 1 : 0;
        return n;
    }
    BackupStatusFace face()
    {
        return backupStatusFace(awaitTask(service.getStatus(kShop)), clock.now());
    }
};

} // namespace

TEST(BackupStatusRead, RowsTheServerRefusedShowAsRefusedWithTheReasonUntilTheyAreSent)
{
    QueuedStatusFixture f;
    f.waitingCustomer(QStringLiteral("c1"), kShop);
    f.waitingCustomer(QStringLiteral("c2"), kOther);
    f.waitingCustomer(QStringLiteral("c3"), kShop);
    // The server refuses c1 and c2 for good (a member whose right was taken away) and takes c3.
    f.backend.restAnswer = [](const RestRequest &r) -> Result<QJsonValue> {
        if (r.body.toObject().value("id").toString() == QStringLiteral("c3"))
            return Success(QJsonValue(QJsonArray { r.body }));
        return Failure(RemoteFailure(QStringLiteral("new row violates row-level security policy"),
            QStringLiteral("42501"), 403));
    };
    f.drain();
    ASSERT_EQ(f.ledger.count("SELECT COUNT(*) FROM customers WHERE needs_sync = 1"), 2);

    const BackupStatus status = awaitTask(f.service.getStatus(kShop));
    EXPECT_EQ(status.pendingCount, 1);
    EXPECT_EQ(status.refusedCount, 1);
    EXPECT_EQ(status.refusedReason, QStringLiteral("bu işletmeye yazma izniniz yok"));
    EXPECT_FALSE(status.serverUnreachable);
    const BackupStatusFace refused = backupStatusFace(status, f.clock.now());
    EXPECT_EQ(refused.state, BackupState::refused);
    EXPECT_FALSE(refused.showsRing);
    EXPECT_EQ(refused.text,
        QStringLiteral("1 kayıt sunucu tarafından reddedildi: bu işletmeye yazma izniniz yok"));
    // The other business's refused row is its own.
    EXPECT_EQ(awaitTask(f.service.getStatus(kOther)).refusedCount, 1);

    // The owner gives the right back and the row is changed; its new upload goes through.
    f.backend.reset();
    f.ledger.exec("UPDATE customers SET name = 'Bayi 2' WHERE id = 'c1'");
    f.queueCurrent(QStringLiteral("c1"), kShop);
    f.drain();
    const BackupStatus sent = awaitTask(f.service.getStatus(kShop));
    EXPECT_EQ(sent.pendingCount, 0);
    EXPECT_EQ(sent.refusedCount, 0);
    EXPECT_NE(f.face().state, BackupState::refused);
}

TEST(BackupStatusRead, FailingUploadsAskWhetherTheServerAnswersAndSaySoWhenItDoesNot)
{
    QueuedStatusFixture f;
    f.waitingCustomer(QStringLiteral("c1"), kShop);
    struct Answer
    {
        const char *name;
        std::function<Result<QJsonValue>()> probe;
        BackupState state;
    };
    const QList<Answer> answers {
        { "no answer at all",
            [] {
                return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok"),
                    QStringLiteral("timeout"), QStringLiteral("SocketException: timed out")));
            },
            BackupState::unreachable },
        { "the server's own failure",
            [] {
                return Failure(RemoteFailure(
                    QStringLiteral("Service Unavailable"), QStringLiteral("503"), 503));
            },
            BackupState::unreachable },
        // A refusal is an answer: the server is there.
        { "a refusal",
            [] {
                return Failure(
                    RemoteFailure(QStringLiteral("JWT expired"), QStringLiteral("PGRST301"), 401));
            },
            BackupState::sending },
        { "rows", [] { return Success(QJsonValue(QJsonArray {})); }, BackupState::sending },
    };

    // Before any upload failed, nothing is asked.
    EXPECT_EQ(f.face().state, BackupState::sending);
    EXPECT_EQ(f.probes(), 0);
    // The upload finds no server; it waits for its retry.
    f.backend.restAnswer = [](const RestRequest &) -> Result<QJsonValue> {
        return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok")));
    };
    f.drain();
    ASSERT_EQ(f.ledger.count("SELECT attempt_count FROM action_queue"), 1);
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.name);
        f.backend.sent.clear();
        // The upload's retries (the clock brings them due) keep finding no server; only the
        // status's question is answered as the case says.
        f.backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
            if (r.table == QStringLiteral("businesses"))
                return a.probe();
            return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok")));
        };
        f.clock.advance(BackupStatusService::kProbeIntervalMs);
        const BackupStatusFace face = f.face();
        EXPECT_EQ(f.probes(), 1);
        EXPECT_EQ(face.state, a.state);
        EXPECT_FALSE(face.showsRing && a.state == BackupState::unreachable);
        // Within the interval the answer is kept: no second question.
        EXPECT_EQ(f.face().state, a.state);
        EXPECT_EQ(f.probes(), 1);
    }
    // Without internet the computer's own state shows and the server is not asked.
    f.backend.sent.clear();
    f.clock.advance(BackupStatusService::kProbeIntervalMs);
    f.connectivity.setKinds({ QStringLiteral("none") });
    EXPECT_EQ(f.face().state, BackupState::offline);
    EXPECT_EQ(f.probes(), 0);
}
