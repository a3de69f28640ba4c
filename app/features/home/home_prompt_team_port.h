#pragma once

// The join requests of the team service, offered to the home prompts. The decision goes to the
// backend's "ekip_katilim_karar" procedure; without a session it fails as every team change
// does offline.

#include "features/home/home_prompt_ports.h"

#include <functional>

namespace kp {

class BackendClient;
class TeamService;

class TeamServiceJoinRequests : public JoinRequestPort
{
    Q_OBJECT
public:
    TeamServiceJoinRequests(
        TeamService &team, std::function<BackendClient &()> backend, QObject *parent = nullptr);

    bool isMembershipKnown() const override;
    TeamRole role() const override;
    QList<JoinRequest> pendingJoinRequests() const override;
    QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve) override;
    QCoro::Task<void> load(QString businessId) override;

private:
    TeamService &m_team;
    std::function<BackendClient &()> m_backend;
};

} // namespace kp
