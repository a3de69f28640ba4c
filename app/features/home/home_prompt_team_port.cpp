/*
 * Serves the join-request port from the team service. Reads pass straight through, and three of
 * the service's signals are folded into the port's single changed(). A decision needs a signed-in
 * backend session and goes through the service's repository, while a load goes through the service
 * itself.
 */
#include "features/home/home_prompt_team_port.h"

#include "backend_client/backend_client.h"
#include "core/translation_service.h"
#include "features/business/team_repository.h"
#include "features/business/team_service.h"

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

// The id is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the coroutine is suspended.
QCoro::Task<Result<>> TeamServiceJoinRequests::decideJoinRequest(QString requestId, bool approve)
{
    // The team's repository reads the procedure's answer: a refusal ("ok" false with "hata")
    // is a failure with its message, never a decision reported as made.
    if (!m_backend().isSignedIn())
        co_return Failure(OfflineFailure(translate(
            QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır."))));
    // Reached only with a session; a signed-out caller has already received the offline failure.
    QCoro::Task<Result<>> deciding = m_team.repository()->decideJoinRequest(requestId, approve);
    co_return co_await deciding;
}

QCoro::Task<void> TeamServiceJoinRequests::load(QString businessId)
{
    QCoro::Task<void> loading = m_team.load(std::move(businessId));
    co_await loading;
}

} // namespace kp
