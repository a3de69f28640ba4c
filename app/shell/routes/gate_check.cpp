/*
 * Answers for QML whether a gate waits, opens or denies, and which role label goes with it. Both
 * getters run decide() afresh on the team's current standing; a new predicate or a team signal
 * only publishes that they may have moved.
 */
#include "shell/routes/gate_check.h"

#include "core/state_holders.h"
#include "features/business/team_service.h"
#include "shell/routes/permissions.h"

namespace kp {

namespace {
GateDecision decide(TeamService *team, const QString &predicate)
{
    // Every text but "canEditProducts", an empty or misspelt one included, selects the canManage
    // test.
    const GatePredicate p = predicate == QLatin1String("canEditProducts")
        ? GatePredicate::canEditProducts
        : GatePredicate::canManage;
    // A null or destroyed team counts as an unknown standing, so the gate denies instead of
    // waiting.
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
    // Comes before the early return, so a gate without a team is tracked too when setPredicate()
    // publishes.
    m_signals.track();
    if (!m_team)
        return;
    // The decision reads the standing's state and rights; publish() tells which outputs moved.
    const auto reevaluate = [this] { m_signals.publish(); };
    // A further value read by decide() needs its signal connected here, or QML keeps showing the
    // old decision.
    connect(m_team, &TeamService::roleChanged, this, reevaluate);
    connect(m_team, &TeamService::isMembershipKnownChanged, this, reevaluate);
    connect(m_team, &TeamService::isMembershipLoadingChanged, this, reevaluate);
    connect(m_team, &TeamService::isOwnerOrAdminChanged, this, reevaluate);
    connect(m_team, &TeamService::canManageProductsChanged, this, reevaluate);
}

void GateCheck::setPredicate(const QString &predicate)
{
    if (predicate == m_predicate)
        return;
    m_predicate = predicate;
    m_signals.publish();
}

GateCheck::View GateCheck::view() const
{
    switch (decide(m_team, m_predicate).view) {
    case GateView::waiting:
        return View::Waiting;
    case GateView::screen:
        return View::Screen;
    case GateView::denied:
        break;
    }
    return View::Denied;
}

QString GateCheck::roleLabelKey() const
{
    return teamRoleLabelKey(decide(m_team, m_predicate).standing.role);
}

} // namespace kp
