#include "shell/routes/gate_check.h"

#include "core/state_holders.h"
#include "features/business/team_service.h"
#include "shell/routes/permissions.h"

namespace kp {

namespace {
GateDecision decide(TeamService *team, const QString &predicate)
{
    const GatePredicate p = predicate == QLatin1String("canEditProducts")
        ? GatePredicate::canEditProducts
        : GatePredicate::canManage;
    if (!team)
        return decideGate(p, RolDurumu::bilinmiyor, Yetkiler {});
    return decideGate(p, team->state(), team->membership());
}
} // namespace

GateCheck::GateCheck(QObject *parent)
    : GateCheck(&StateHolders::instance().get<TeamService>(), parent)
{ }

GateCheck::GateCheck(TeamService *team, QObject *parent)
    : QObject(parent)
    , m_team(team)
{
    if (m_team)
        connect(m_team, &TeamService::changed, this, &GateCheck::changed);
}

void GateCheck::setPredicate(const QString &predicate)
{
    if (predicate == m_predicate)
        return;
    m_predicate = predicate;
    Q_EMIT changed();
}

QString GateCheck::view() const
{
    switch (decide(m_team, m_predicate).view) {
    case GateView::waiting:
        return QStringLiteral("waiting");
    case GateView::screen:
        return QStringLiteral("screen");
    case GateView::denied:
        break;
    }
    return QStringLiteral("denied");
}

QString GateCheck::roleLabelKey() const
{
    return teamRoleLabelKey(decide(m_team, m_predicate).standing.role);
}

} // namespace kp
