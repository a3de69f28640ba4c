// The full sync of a business through the sync service: upload then a download of every row
// under the one flag, its refusals, and every failure on the way as "sync_failed".

#include "merge_fixture.h"
#include "paged_backend.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"

using namespace kp;
using namespace kp::test;

namespace {

// Members are built in the order they are declared, and queue, status and service are handed the
// ones above them. Moving one up would pass an object that is not built yet.
struct FullSync
{
    TestLedger ledger;
    PagedBackend backend;
    ManualConnectivity connectivity { { QStringLiteral("wifi") } };
    FakeClock clock { QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC) };
    SequentialIds ids;
    sync::ActionQueueProcessor queue { ledger.handle(), backend, connectivity, clock, ids };
    // Kept beside the store so that stamped() can look straight into the storage the store was
    // given.
    std::shared_ptr<MemorySecureStoreBackend> storage
        = std::make_shared<MemorySecureStoreBackend>();
    SecureStore store { storage };
    sync::BackupStatusService status { ledger.handle(), backend, store, connectivity, clock };
    sync::SyncService service { ledger.handle(), backend, queue, status, clock };

    // One business stamped at 8 and one customer at 9. The customer's extra fraction lies below a
    // millisecond, so a mark read in milliseconds does not show it.
    FullSync()
    {
        backend.tables["businesses"] = { { { "id", "B" }, { "user_id", "U" }, { "name", "Dükkan" },
            { "updated_at", serverTime(8) }, { "server_updated_at", serverTime(8) } } };
        backend.tables["customers"] = { { { "id", "K1" }, { "user_id", "U" },
            { "business_id", "B" }, { "name", "Ayşe" }, { "updated_at", serverTime(9) },
            { "server_updated_at", serverTime(9, 0, 0, "000250") } } };
    }
    // The key's user has to be the "U" of the backend's session, and its business the one being
    // synced.
    bool stamped() { return storage->read(sync::lastBackupKey("U", "B")).has_value(); }
};

} // namespace

TEST(SyncBusiness, UploadsThenDownloadsEveryRowAndStampsTheBackup)
{
    FullSync f;
    const auto report = awaitTask(f.service.syncBusiness("B"));

    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
    EXPECT_EQ(report.value().message, "Senkronizasyon tamamlandı");
    // The server holds two rows here, but the business row is not part of the count.
    EXPECT_EQ(report.value().downloadedCount, 1);
    // The mark is the later of the two stamps, the customer's 9 and not the business's 8.
    EXPECT_EQ(report.value().highWaterMark->toMSecsSinceEpoch(), secondsAt(9) * 1000);
    EXPECT_EQ(f.ledger.count("SELECT COUNT(*) FROM customers WHERE id = 'K1'"), 1);
    // A full download from the start of the epoch, whatever cursor is stored elsewhere.
    EXPECT_EQ(f.backend.requestsTo("customers").first().filters.last().value.toString(),
        "1970-01-01T00:00:00.000Z");
    EXPECT_TRUE(f.stamped());
    EXPECT_FALSE(f.service.isRunning());
}

TEST(SyncBusiness, EveryFailureOnTheWayIsSyncFailedWithItsReason)
{
    struct Case
    {
        const char *name;
        QStringList kinds;
        QSet<QPair<QString, int>> failing;
        // Text that must appear somewhere after the common "Sync hatası: " prefix.
        QString reason;
    };
    const Case cases[] = {
        { "no connection", { "none" }, {}, "İnternet bağlantısı yok" },
        { "a table that fails", { "wifi" }, { { "customers", 1 } },
            "Şu tablolar indirilemedi: customers" },
        { "the business row that fails", { "wifi" }, { { "businesses", 1 } },
            "Sunucu isteği başarısız oldu" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The backend counts requests per table from 1 and never resets, so each case needs its
        // own: { "customers", 1 } then means the first request of this very sync.
        FullSync f;
        f.connectivity.setKinds(c.kinds);
        f.backend.failing = c.failing;

        const auto report = awaitTask(f.service.syncBusiness("B"));

        ASSERT_TRUE(report.isFailure());
        EXPECT_EQ(report.failure().code(), "sync_failed");
        EXPECT_TRUE(report.failure().message().startsWith("Sync hatası: "));
        EXPECT_TRUE(report.failure().message().contains(c.reason))
            << qPrintable(report.failure().message());
        // A flag left up by a failure would have every later sync refused as sync_in_progress.
        EXPECT_FALSE(f.service.isRunning());
        if (c.kinds == QStringList { "none" }) {
            // Nothing queued, nothing asked, nothing stamped.
            EXPECT_TRUE(f.backend.requests.isEmpty());
            EXPECT_FALSE(f.stamped());
        }
    }
}

TEST(SyncBusiness, ASecondGuardedStepWhileOneRunsIsRefusedAtOnce)
{
    FullSync f;
    f.ledger.hold(); // the first sync waits on the database thread
    auto first = f.service.syncBusiness("B");
    ASSERT_TRUE(f.service.isRunning());

    // The ledger is still held, so a refusal that first needed the database thread could not
    // arrive. Both calls are turned away by the flag the first sync raised.
    const auto second = awaitTask(f.service.syncBusiness("B"));
    const auto download = awaitTask(f.service.downloadAllExclusive("B"));

    ASSERT_TRUE(second.isFailure());
    EXPECT_EQ(second.failure().code(), "sync_in_progress");
    ASSERT_TRUE(download.isFailure());
    EXPECT_EQ(download.failure().code(), "sync_in_progress");
    // Must come before the first task is awaited, which cannot finish while the database thread is
    // held.
    f.ledger.release();
    EXPECT_TRUE(awaitTask(std::move(first)).isSuccess());
    EXPECT_FALSE(f.service.isRunning());
}
