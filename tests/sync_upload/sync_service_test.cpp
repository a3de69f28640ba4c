// The upload run over a real test ledger and a real (offline, so silent) action queue: the
// guard's refusals, the table order and failure scopes, which rows belong to a business's run,
// counting rows that are queued already, the backup stamp, and the purchase price staff never
// send.

#include "sync/sync_service.h"

#include "shell/settings_provider.h"
#include "sync/upload_progress.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "upload_fixture.h"

#include <QJsonDocument>

#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;
using kp::test::awaitTask;

namespace {

/// Releases a held step when told.
struct StepGate : QObject
{
    Q_OBJECT
Q_SIGNALS:
    void open();
};

QString codeOf(const Result<SyncReport> &r)
{
    return r.isFailure() ? r.failure().code().value_or(QString()) : QStringLiteral("success");
}

} // namespace

TEST(SyncGuard, ASecondStepWhileOneRunsIsRefusedAndTouchesNothing)
{
    test::UploadFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    StepGate gate;
    int stepsRun = 0;
    auto held = f.service.runExclusive([&]() -> QCoro::Task<Result<SyncReport>> {
        ++stepsRun;
        co_await qCoro(&gate, &StepGate::open);
        co_return Success(SyncReport { QStringLiteral("held"), std::nullopt, 0, 0 });
    });
    ASSERT_TRUE(f.service.isRunning());

    // Refused at its call, before anything waits: the task is finished when it returns.
    auto second = f.service.uploadAllExclusive(kShop);
    EXPECT_TRUE(second.isReady());
    const Result<SyncReport> refused = awaitTask(std::move(second));
    EXPECT_EQ(codeOf(refused), QStringLiteral("sync_in_progress"));
    EXPECT_EQ(refused.failure().message(), QStringLiteral("Senkronizasyon zaten çalışıyor"));
    f.ledger.settle();
    EXPECT_TRUE(f.queued().isEmpty());
    EXPECT_EQ(stepsRun, 1);

    emit gate.open();
    const Result<SyncReport> first = awaitTask(std::move(held));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value().message, QStringLiteral("held"));
    EXPECT_FALSE(f.service.isRunning());
    // The flag is free again.
    EXPECT_EQ(codeOf(f.upload()), QStringLiteral("success"));
}

// "Verileri Yedekle" and "Verileri İndir" pressed while a sync runs (the one after a sign-in, a
// save's upload) are not refused with "Senkronizasyon zaten çalışıyor": each waits for it and
// then runs.
TEST(SyncGuard, TheManualBackupAndRestoreWaitForASyncUnderWayAndThenRun)
{
    for (const bool backup : { false, true }) {
        SCOPED_TRACE(backup ? "Verileri Yedekle" : "Verileri İndir");
        test::UploadFixture f;
        f.rows.customer(QStringLiteral("c1"), kShop, true);
        SyncService::setInstance(&f.service);
        StepGate gate;
        auto held = f.service.runExclusive([&]() -> QCoro::Task<Result<SyncReport>> {
            co_await qCoro(&gate, &StepGate::open);
            co_return Success(SyncReport { QStringLiteral("held"), std::nullopt, 0, 0 });
        });
        ASSERT_TRUE(f.service.isRunning());

        const ManualSync manual = appManualSync();
        if (backup) {
            auto backingUp = manual.upload(kShop);
            EXPECT_FALSE(backingUp.isReady()) << "it waits for the sync under way";
            emit gate.open();
            ASSERT_TRUE(awaitTask(std::move(held)).isSuccess());
            const Result<int> backedUp = awaitTask(std::move(backingUp));
            ASSERT_TRUE(backedUp.isSuccess()) << backedUp.failure().message().toStdString();
            EXPECT_EQ(backedUp.value(), 1);
            EXPECT_EQ(f.queued(), QStringList { QStringLiteral("customers:c1") });
        } else {
            auto restoring = manual.download(kShop);
            EXPECT_FALSE(restoring.isReady()) << "it waits for the sync under way";
            emit gate.open();
            ASSERT_TRUE(awaitTask(std::move(held)).isSuccess());
            // The fake backend holds nothing to download; what counts is that it was tried.
            const auto restored = awaitTask(std::move(restoring));
            EXPECT_FALSE(restored.isFailure()
                && restored.failure().hasCode(QString::fromLatin1(kSyncInProgress)))
                << restored.failure().message().toStdString();
        }
        SyncService::setInstance(nullptr);
    }
}

TEST(SyncGuard, SignedOutIsRefusedBeforeAnyDatabaseAccess)
{
    test::UploadFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.backend.signOut();
    // The database thread is held: any job the refusal made would keep the task waiting.
    f.ledger.hold();
    auto refused = f.service.uploadAllExclusive(kShop);
    EXPECT_TRUE(refused.isReady());
    f.ledger.release();
    const Result<SyncReport> r = awaitTask(std::move(refused));
    EXPECT_EQ(codeOf(r), QStringLiteral("no_session"));
    EXPECT_EQ(r.failure().message(), QStringLiteral("Oturum yok"));
    EXPECT_FALSE(f.service.isRunning());
    f.ledger.settle();
    EXPECT_TRUE(f.queued().isEmpty());
    // The row stays waiting for a later move into an account.
    EXPECT_EQ(
        f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE needs_sync = 1")), 1);
}

TEST(SyncGuard, AStepThatThrowsFreesTheFlag)
{
    test::UploadFixture f;
    auto throwing = f.service.runExclusive([]() -> QCoro::Task<Result<SyncReport>> {
        throw std::runtime_error("step broke");
        co_return Success(SyncReport {});
    });
    EXPECT_THROW(awaitTask(std::move(throwing)), std::runtime_error);
    EXPECT_FALSE(f.service.isRunning());
    EXPECT_EQ(codeOf(f.upload()), QStringLiteral("success"));
}

TEST(UploadRun, TablesGoInUploadOrderAndEachRowOnce)
{
    test::UploadFixture f;
    f.ledger.exec(QStringLiteral("UPDATE businesses SET needs_sync = 1 WHERE id = ?"), { kShop });
    // Written in another order than the upload order.
    f.rows.ocrCorrection(QStringLiteral("o1"), kShop);
    f.rows.sale(QStringLiteral("s1"), kShop, true);
    f.rows.saleItem(QStringLiteral("i1"), kShop, QStringLiteral("s1"), true);
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.product(QStringLiteral("p1"), kShop, 7, true);
    f.rows.customer(QStringLiteral("c-synced"), kShop, false);

    const Result<SyncReport> r = f.upload();
    ASSERT_TRUE(r.isSuccess()) << r.failure().toString().toStdString();
    EXPECT_EQ(r.value(), (SyncReport { QStringLiteral("Upload OK"), std::nullopt, 6, 0 }));
    EXPECT_EQ(f.queued(),
        (QStringList { QStringLiteral("businesses:b-shop"), QStringLiteral("products:p1"),
            QStringLiteral("customers:c1"), QStringLiteral("sales:s1"),
            QStringLiteral("sale_items:i1"), QStringLiteral("ocr_corrections:o1") }));
}

TEST(UploadRun, ARowQueuedAlreadyIsCountedAgainButNotQueuedTwice)
{
    test::UploadFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    const Result<SyncReport> first = f.upload();
    const Result<SyncReport> second = f.upload();
    ASSERT_TRUE(first.isSuccess());
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(first.value().uploadedCount, 2);
    EXPECT_EQ(second.value().uploadedCount, 2);
    EXPECT_EQ(f.queued(),
        (QStringList { QStringLiteral("customers:c1"), QStringLiteral("customers:c2") }));
}

TEST(UploadRun, WhichRowsBelongToABusinesssRun)
{
    test::UploadFixture f;
    // Every waiting businesses row goes, the other business's too.
    f.ledger.exec(QStringLiteral("UPDATE businesses SET needs_sync = 1 WHERE id = ?"), { kOther });
    f.rows.sale(QStringLiteral("s-other"), kOther, false);
    // An item of another business's sale stays out of this business's run.
    f.rows.saleItem(QStringLiteral("i-other"), kOther, QStringLiteral("s-other"), true);
    f.rows.customer(QStringLiteral("c-other"), kOther, true);
    f.rows.customer(QStringLiteral("c1"), kShop, true);

    const Result<SyncReport> r = f.upload();
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(f.queued(),
        (QStringList { QStringLiteral("businesses:b-other"), QStringLiteral("customers:c1") }));
    EXPECT_EQ(r.value().uploadedCount, 2);
}

TEST(UploadRun, FailureScopes)
{
    struct Case
    {
        const char *name;
        QString broken;
        QString code;
        QStringList queued;
        QString logged;
    };
    const QList<Case> cases {
        // The OCR corrections fail on their own: the tables after them still go.
        { "ocr corrections", QStringLiteral("ocr_corrections"), QStringLiteral("success"),
            { QStringLiteral("customers:c1"), QStringLiteral("expenses:e1") },
            QStringLiteral("⚠️ [SYNC] OCR corrections upload skipped: ") },
        // Invoices, the table before them, stop the run: nothing after it is visited.
        { "invoices", QStringLiteral("invoices"), QStringLiteral("upload_error"),
            { QStringLiteral("customers:c1") }, QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::UploadFixture f;
        test::LogCapture log;
        f.rows.customer(QStringLiteral("c1"), kShop, true);
        f.rows.ocrCorrection(QStringLiteral("o1"), kShop);
        f.ledger.exec(QStringLiteral("INSERT INTO expenses (id, user_id, business_id, amount, "
                                     "category, expense_date, needs_sync) VALUES ('e1', ?, ?, "
                                     "5, 'kira', 1735722000, 1)"),
            { kOwner, kShop });
        f.ledger.exec(
            QStringLiteral("ALTER TABLE ") + c.broken + QStringLiteral(" RENAME TO x_") + c.broken);

        const Result<SyncReport> r = f.upload();
        EXPECT_EQ(codeOf(r), c.code);
        if (r.isFailure()) {
            EXPECT_TRUE(r.failure().message().startsWith(QStringLiteral("Upload Failed: ")));
        }
        EXPECT_EQ(f.queued(), c.queued);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_FALSE(f.service.isRunning());
    }
}

TEST(UploadRun, ARowThatCannotBeQueuedIsLoggedAndNotCounted)
{
    test::UploadFixture f;
    test::LogCapture log;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.ledger.exec(QStringLiteral("ALTER TABLE action_queue RENAME TO action_queue_gone"));
    const Result<SyncReport> r = f.upload();
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value().uploadedCount, 0);
    EXPECT_TRUE(log.errors()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("❌ [SYNC] Dispatch failed for customers record: ")));
}

TEST(UploadRun, TheBackupIsStampedOnlyWhenNothingWaits)
{
    struct Case
    {
        const char *name;
        bool waitingRow;
        bool stamped;
    };
    for (const Case &c : { Case { "nothing waiting", false, true },
             // Offline, the queued row is still waiting after the run.
             Case { "a row still waiting", true, false } }) {
        SCOPED_TRACE(c.name);
        test::UploadFixture f;
        if (c.waitingRow)
            f.rows.customer(QStringLiteral("c1"), kShop, true);
        const Result<SyncReport> r = f.upload();
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value().uploadedCount, c.waitingRow ? 1 : 0);
        EXPECT_EQ(f.stamped(), c.stamped);
    }
}

// The program's objects end in the order they were made, its backend client before the
// queue: the queue's end settles the uploads, and the stamp a waiting row was owed must not
// ask the client that ended (it crashed the program as it closed).
TEST(UploadRun, UploadsSettlingAfterTheClientEndedAskItNothing)
{
    TestLedger ledger;
    LedgerRows rows { ledger };
    rows.business(kShop, kOwner);
    rows.customer(QStringLiteral("c1"), kShop, true);
    // The client lives in storage of the test's own, wiped once it has ended: a call made on it
    // afterwards jumps nowhere and stops the test, as it stopped the program.
    alignas(SessionBackend) unsigned char place[sizeof(SessionBackend)];
    auto *backend = new (place) SessionBackend;
    backend->signIn(kOwner);
    ManualConnectivity connectivity { { QStringLiteral("none") } };
    FakeClock clock;
    SequentialIds ids;
    auto storage = std::make_shared<MemorySecureStoreBackend>();
    SecureStore store { storage };
    ActionQueueProcessor queue { ledger.handle(), *backend, connectivity, clock, ids };
    BackupStatusService status { ledger.handle(), *backend, store, connectivity, clock };
    SyncService service { ledger.handle(), *backend, queue, status, clock };
    // Offline, the queued row waits: the stamp waits for the queue to settle.
    const Result<SyncReport> r = awaitTask(service.uploadAllExclusive(kShop));
    ASSERT_TRUE(r.isSuccess());
    ASSERT_EQ(r.value().uploadedCount, 1);
    // The run's own settling looks once and finds the row still waiting.
    ledger.settle();

    backend->~SessionBackend();
    std::memset(place, 0, sizeof place);
    // The settling's stamp reads the session before its first wait: a client asked after its
    // end fails here, at once.
    UploadProgress::instance().beginRun(0);
    UploadProgress::instance().endRun();
    EXPECT_TRUE(UploadProgress::instance().isIdle());
    EXPECT_FALSE(storage->read(lastBackupKey(kOwner, kShop)).has_value());
}

TEST(UploadRun, StaffNeverUploadAPurchasePrice)
{
    struct Case
    {
        const char *name;
        QString user;
        QString role; // empty: no membership row
        bool hasPurchasePrice;
    };
    const QList<Case> cases {
        { "owner by the business row", kOwner, QString(), true },
        { "admin member", QStringLiteral("admin-1"), QStringLiteral("admin"), true },
        { "staff member", QStringLiteral("staff-1"), QStringLiteral("staff"), false },
        { "unknown role text", QStringLiteral("staff-2"), QStringLiteral("Owner"), false },
        { "not a member at all", QStringLiteral("stranger"), QString(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::UploadFixture f;
        if (!c.role.isEmpty())
            f.rows.member(kShop, c.user, c.role);
        f.rows.product(QStringLiteral("p1"), kShop, 7.5, true);
        f.backend.signIn(c.user);
        ASSERT_TRUE(f.upload().isSuccess());
        const QJsonObject data = f.queuedData(QStringLiteral("products"), QStringLiteral("p1"));
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(data.contains(QStringLiteral("purchase_price")), c.hasPurchasePrice);
        if (c.hasPurchasePrice) {
            EXPECT_EQ(data.value(QStringLiteral("purchase_price")).toDouble(), 7.5);
        }
        EXPECT_EQ(data.value(QStringLiteral("sale_price")).toDouble(), 20);
    }
}

#include "sync_service_test.moc"
