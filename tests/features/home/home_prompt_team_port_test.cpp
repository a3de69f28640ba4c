#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/home_prompt_team_port.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// Records every remote procedure call and answers it.
class RecordingBackend : public test::FakeRestBackend
{
public:
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override
    {
        calls.append({ name, params });
        if (failRpc)
            co_return Failure(RemoteFailure(QStringLiteral("İstek artık geçerli değil")));
        co_return Success(QJsonValue());
    }

    QList<std::pair<QString, QJsonObject>> calls;
    bool failRpc = false;
};

} // namespace

TEST(TeamServiceJoinRequests, DecisionGoesToTheBackendOnlyWithASession)
{
    RecordingBackend backend;
    TeamService team(std::make_shared<test::FixedTeamRepository>(),
        [&backend]() -> BackendClient & { return backend; });
    TeamServiceJoinRequests port(team, [&backend]() -> BackendClient & { return backend; });

    Result<> offline = test::awaitTask(port.decideJoinRequest(QStringLiteral("r1"), true));
    ASSERT_TRUE(offline.isFailure());
    EXPECT_TRUE(backend.calls.isEmpty());

    backend.signIn();
    Result<> approved = test::awaitTask(port.decideJoinRequest(QStringLiteral("r1"), true));
    EXPECT_TRUE(approved.isSuccess());
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls[0].first, QStringLiteral("ekip_katilim_karar"));
    EXPECT_EQ(backend.calls[0].second.value(QStringLiteral("p_request_id")).toString(),
        QStringLiteral("r1"));
    EXPECT_TRUE(backend.calls[0].second.value(QStringLiteral("p_onay")).toBool());

    backend.failRpc = true;
    Result<> rejected = test::awaitTask(port.decideJoinRequest(QStringLiteral("r2"), false));
    ASSERT_TRUE(rejected.isFailure());
    EXPECT_EQ(rejected.failure().message(), QStringLiteral("İstek artık geçerli değil"));
    EXPECT_FALSE(backend.calls[1].second.value(QStringLiteral("p_onay")).toBool());
}
