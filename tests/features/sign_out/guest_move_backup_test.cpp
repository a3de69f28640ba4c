// The guest's records reach the account: after a move that re-owned rows, each moved business
// is backed up at once; a move that failed or moved nothing starts no upload. The sign-in waits
// for the move only, never for the upload, and the UI thread never waits on either.

#include "core/analytics_service.h"
#include "core/backup_uploader.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/signal_wait.h"
#include "database/bulk_inserter.h"
#include "database/rows/customer.h"
#include "features/auth/guest_mode_service.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

class RecordingUploader : public BackupUploader
{
public:
    std::optional<QString> currentUserId() const override { return QStringLiteral("u9"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        uploads << businessId;
        co_return Success(0);
    }
    QStringList uploads;
};

/// An upload that runs until the test opens it, as a big shop's upload does for a while.
class HeldUploader : public QObject, public BackupUploader
{
    Q_OBJECT
public:
    std::optional<QString> currentUserId() const override { return QStringLiteral("u9"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        started << businessId;
        auto opening = nextSignal(this, &HeldUploader::opened);
        co_await opening;
        ++finished;
        co_return Success(0);
    }
    void open() { emit opened(); }
    QStringList started;
    int finished = 0;
Q_SIGNALS:
    void opened();
};

class GuestMoveBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service.setAnalytics(&analytics);
        BackupUploader::setInstance(uploader);
    }
    void TearDown() override { BackupUploader::setInstance(nullptr); }

    kp::test::TestLedger ledger;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<MemorySecureStoreBackend> memory = std::make_shared<MemorySecureStoreBackend>();
    GuestModeService service { std::make_shared<SecureStore>(memory), ledger.handle(), clock, ids };
    AnalyticsService analytics;
    std::shared_ptr<RecordingUploader> uploader = std::make_shared<RecordingUploader>();
};

} // namespace

TEST_F(GuestMoveBackup, MovedBusinessesAreBackedUpOnlyWhenRowsMoved)
{
    struct Case
    {
        const char *name;
        bool guestBusiness;
        bool breakTheMove;
        QStringList uploads;
    };
    const std::vector<Case> cases {
        { "rows moved", true, false, { QStringLiteral("id-1") } },
        { "move rolled back", true, true, {} },
        { "nothing to move", false, false, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM business_members"));
        ledger.exec(QStringLiteral("DELETE FROM businesses"));
        uploader->uploads.clear();
        memory->write(GuestModeService::activeKey, QStringLiteral("1"));
        if (c.guestBusiness)
            ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES "
                                       "('id-1', ?, 'Kalvoren')"),
                { GuestModeService::guestUserId });
        if (c.breakTheMove)
            ledger.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON businesses "
                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        awaitTask(service.migrateIfNeeded(QStringLiteral("u9")));
        EXPECT_EQ(uploader->uploads, c.uploads);
        if (c.breakTheMove)
            ledger.exec(QStringLiteral("DROP TRIGGER refuse"));
    }
}

// A shop with thousands of guest records: while the database thread is busy (held here) the UI
// thread's timer keeps firing, counted; the sign-in's move answers as soon as the rows are the
// account's, while their upload still runs; each business is uploaded once.
TEST_F(GuestMoveBackup, TheSignInGoesOnOnceTheRowsMovedWhileTheirUploadRuns)
{
    constexpr int kCustomers = 3'000;
    auto held = std::make_shared<HeldUploader>();
    BackupUploader::setInstance(held);
    memory->write(GuestModeService::activeKey, QStringLiteral("1"));
    ledger.sync([&](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES "
                                     "('id-1', ?, 'Kalvoren')"),
                { GuestModeService::guestUserId });
            db::BulkInserter customers(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name") });
            for (int i = 0; i < kCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i), GuestModeService::guestUserId,
                    QStringLiteral("id-1"), QStringLiteral("Müşteri %1").arg(i));
        });
    });

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);

    ledger.hold();
    QCoro::Task<void> moving = service.migrateIfNeeded(QStringLiteral("u9"));
    const auto ticksWhileHeld = [&](int wanted) {
        const int from = ticks;
        for (int round = 0; round < 100'000 && ticks - from < wanted; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return ticks - from;
    };
    EXPECT_GE(ticksWhileHeld(20), 20) << "the UI thread waited on the database thread";
    EXPECT_TRUE(held->started.isEmpty()) << "the upload started before the rows moved";
    ledger.release();

    awaitTask(std::move(moving));
    EXPECT_EQ(held->started, QStringList { QStringLiteral("id-1") });
    EXPECT_EQ(held->finished, 0) << "the sign-in waited for the upload";
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE user_id = 'u9' "
                                          "AND needs_sync = 1")),
        kCustomers);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE user_id = ?"),
                  { GuestModeService::guestUserId }),
        0);

    // The UI thread answers while the upload runs, and the upload ends once.
    EXPECT_GE(ticksWhileHeld(20), 20);
    held->open();
    ASSERT_TRUE(ledger.settleUntil([&] { return held->finished == 1; }));
    ledger.settle();
    EXPECT_EQ(held->finished, 1);
    EXPECT_EQ(held->started.size(), 1);
}

#include "guest_move_backup_test.moc"
