// The business context's sync port: its full sync is the sync engine's, whichever runner the
// engine installed when it started; before that it says sync has not started.

#include "backend_client/backend_client.h"
#include "features/business/business_sync_port.h"
#include "support/await_task.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

EngineSyncPort makePort()
{
    return EngineSyncPort(UserBusinessDownload(db::DatabaseHandle(nullptr),
        []() -> BackendClient & { return BackendClient::instance(); }));
}

} // namespace

TEST(EngineSyncPort, AFullSyncRunsTheEnginesRunnerAndAnswersItsOutcome)
{
    const auto uninstall = qScopeGuard([] { setFullSyncRunner({}); });
    EngineSyncPort port = makePort();

    // No engine yet (an account-less start, or before the engine's start-up).
    const Result<> early = awaitTask(port.syncBusiness(QStringLiteral("b1")));
    ASSERT_TRUE(early.isFailure());
    EXPECT_EQ(early.failure().code(), QStringLiteral("no_session"));
    EXPECT_EQ(early.failure().message(), QStringLiteral("Senkronizasyon henüz başlatılmadı"));

    QStringList ran;
    bool fail = false;
    setFullSyncRunner([&](QString businessId) -> QCoro::Task<Result<>> {
        ran << businessId;
        if (fail)
            co_return Failure(
                AppFailure(QStringLiteral("İndirme başarısız"), QStringLiteral("sync_failed")));
        co_return Success();
    });
    EXPECT_TRUE(awaitTask(port.syncBusiness(QStringLiteral("b1"))).isSuccess());
    fail = true;
    const Result<> failed = awaitTask(port.syncBusiness(QStringLiteral("b2")));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.failure().code(), QStringLiteral("sync_failed"));
    EXPECT_EQ(ran, QStringList({ "b1", "b2" }));
}
