/*
 * Checks how a join decision travels from TeamServiceJoinRequests to the backend's remote
 * procedure, and how each kind of answer comes back as a Result. One port and one recording
 * backend serve the whole test, so the calls pile up and are addressed by index. The steps run
 * from no session, through an approval, to a failed call and finally a refusal inside a successful
 * answer.
 */
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_repository.h"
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
        // The call is stored before any answer is chosen, which lets a test inspect the parameters
        // of a call that failed.
        calls.append({ name, params });
        if (failRpc)
            co_return Failure(RemoteFailure(QStringLiteral("İstek artık geçerli değil")));
        co_return Success(QJsonValue(answer));
    }

    QList<std::pair<QString, QJsonObject>> calls;
    bool failRpc = false;
    QJsonObject answer { { QStringLiteral("ok"), true } };
};

} // namespace

TEST(TeamServiceJoinRequests, DecisionGoesToTheBackendOnlyWithASession)
{
    RecordingBackend backend;
    // The services get the backend through this getter, which returns a reference to the local
    // object, so the backend is declared first and outlives them.
    const auto client = [&backend]() -> BackendClient & { return backend; };
    TeamService team(std::make_shared<BackendTeamRepository>(db::DatabaseHandle(), client), client);
    TeamServiceJoinRequests port(team, client);

    // Nobody has signed in yet, so the decision must fail before a procedure call is made.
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
    // The backend's own error text is replaced by a general message for the user.
    EXPECT_EQ(rejected.failure().message(), QStringLiteral("Katılım kararı kaydedilemedi"));
    // Index 1 is the failed call: the approval was index 0 and the offline attempt left no entry.
    EXPECT_FALSE(backend.calls[1].second.value(QStringLiteral("p_onay")).toBool());

    // A refusal answered by the procedure is a failure with its message, never a decision.
    backend.failRpc = false;
    // The transport succeeds here and only the body says no; the code under "hata" selects the
    // sentence expected below.
    backend.answer = { { QStringLiteral("ok"), false },
        { QStringLiteral("hata"), QStringLiteral("yetkisiz") } };
    Result<> refused = test::awaitTask(port.decideJoinRequest(QStringLiteral("r3"), true));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().message(), u"Bu işlemi yalnız işletme sahibi yapabilir.");
}
