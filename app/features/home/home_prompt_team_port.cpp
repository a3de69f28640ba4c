#include "features/home/home_prompt_team_port.h"

#include "backend/backend_client.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"

#include <QJsonObject>

namespace kp {

TeamServiceJoinRequests::TeamServiceJoinRequests(
    TeamService &team, std::function<BackendClient &()> backend, QObject *parent)
    : JoinRequestPort(parent)
    , m_team(team)
    , m_backend(std::move(backend))
{
    connect(&team, &TeamService::teamChanged, this, &JoinRequestPort::changed);
    connect(&team, &TeamService::roleChanged, this, &JoinRequestPort::changed);
    connect(&team, &TeamService::isMembershipKnownChanged, this, &JoinRequestPort::changed);
}

bool TeamServiceJoinRequests::isMembershipKnown() const
{
    return m_team.isMembershipKnown();
}

TeamRole TeamServiceJoinRequests::role() const
{
    return m_team.role();
}

QList<JoinRequest> TeamServiceJoinRequests::pendingJoinRequests() const
{
    return m_team.joinRequests();
}

QCoro::Task<Result<>> TeamServiceJoinRequests::decideJoinRequest(QString requestId, bool approve)
{
    BackendClient &backend = m_backend();
    if (!backend.isSignedIn())
        co_return Failure(OfflineFailure(translate(
            QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır."))));
    QJsonObject params { { QStringLiteral("p_request_id"), requestId },
        { QStringLiteral("p_onay"), approve } };
    QCoro::Task<Result<QJsonValue>> calling
        = backend.rpc(QStringLiteral("ekip_katilim_karar"), std::move(params));
    Result<QJsonValue> answer = co_await calling;
    if (!answer.isSuccess())
        co_return Failure(answer.failure());
    co_return Success();
}

QCoro::Task<void> TeamServiceJoinRequests::load(QString businessId)
{
    QCoro::Task<void> loading = m_team.load(std::move(businessId));
    co_await loading;
}

} // namespace kp
