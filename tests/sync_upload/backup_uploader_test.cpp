// The backup the features ask for after their writes: holders keep the process-wide uploader
// from their construction, before the sync engine starts, and still reach the engine's; the
// business form's upload goes the same way; the engine's uploader runs the guarded upload.

#include "sync/sync_backup_uploader.h"

#include "features/business/business_sync_port.h"
#include "features/products/fake_uploader.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "upload_fixture.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

/// Restores the process-wide uploader's "none" after a test.
struct UploaderReset
{
    ~UploaderReset() { BackupUploader::setInstance(nullptr); }
};

} // namespace

TEST(ProcessWideUploader, AHolderKeepingItEarlyReachesTheUploaderSetLater)
{
    UploaderReset reset;
    BackupUploader::setInstance(nullptr);
    const std::shared_ptr<BackupUploader> kept = BackupUploader::instance();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->currentUserId(), std::nullopt);
    {
        LogCapture log;
        awaitTask(runBackup(kept, kShop, { QStringLiteral("☁️ "), QStringLiteral("✅ ") }));
        EXPECT_TRUE(
            log.contains(QStringLiteral("⚠️ Yedekleme atlandı: Kullanıcı oturumu yok")));
    }

    auto engine = std::make_shared<FakeUploader>();
    BackupUploader::setInstance(engine);
    EXPECT_EQ(kept->currentUserId(), std::optional(QStringLiteral("u1")));
    const Result<int> r = awaitTask(kept->uploadAllExclusive(kShop));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), 3);
    EXPECT_EQ(engine->uploads, QStringList { kShop });
    // Setting the forwarding instance itself changes nothing (it would call itself).
    BackupUploader::setInstance(BackupUploader::instance());
    EXPECT_EQ(kept->currentUserId(), std::optional(QStringLiteral("u1")));
}

TEST(ProcessWideUploader, TheBusinessFormsUploadIsTheSameBackup)
{
    UploaderReset reset;
    auto engine = std::make_shared<FakeUploader>();
    BackupUploader::setInstance(engine);
    EngineSyncPort port { UserBusinessDownload(db::DatabaseHandle(nullptr),
        []() -> BackendClient & { return BackendClient::instance(); }) };
    EXPECT_TRUE(awaitTask(port.uploadAll(kShop)).isSuccess());
    engine->failWith = QStringLiteral("Oturum yok");
    const Result<> failed = awaitTask(port.uploadAll(kOther));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.failure().message(), QStringLiteral("Oturum yok"));
    EXPECT_EQ(engine->uploads, (QStringList { kShop, kOther }));
}

TEST(SyncBackupUploader, RunsTheGuardedUploadAndAnswersItsCount)
{
    UploadFixture f;
    SyncBackupUploader uploader { f.service };
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    EXPECT_EQ(uploader.currentUserId(), std::optional(kOwner));
    {
        LogCapture log;
        const Result<int> r = awaitTask(uploader.uploadAllExclusive(kShop));
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(r.value(), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("✅ İşlem yedeklendi: 2 kayıt")));
    }
    EXPECT_EQ(f.queued().size(), 2);

    // Without an account nothing is queued and the rows stay waiting.
    f.backend.signOut();
    f.rows.customer(QStringLiteral("c3"), kShop, true);
    EXPECT_EQ(uploader.currentUserId(), std::nullopt);
    const Result<int> refused = awaitTask(uploader.uploadAllExclusive(kShop));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_TRUE(refused.failure().hasCode(QStringLiteral("no_session")));
    EXPECT_EQ(f.queued().size(), 2);
    EXPECT_EQ(
        f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE needs_sync = 1")), 3);
}
