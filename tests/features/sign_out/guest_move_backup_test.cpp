// The guest's records reach the account: after a move that re-owned rows, each moved business
// is backed up at once; a move that failed or moved nothing starts no upload.

#include "core/analytics_service.h"
#include "core/backup_uploader.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/guest_mode_service.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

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
