/*
 * Checks who may see which screen, from the plain decision up to the objects that follow it live.
 * The table test sends a route, a loading state and a standing through the route's gate and
 * compares the resulting view. The later tests drive a TeamService: a GateCheck on top of it must
 * change its answer when the standing or the predicate changes, and a load must drop the old
 * standing at once and ignore answers that a newer load has overtaken.
 */
#include "shared/holders/team_service.h"
#include "shared/routes/gate_check.h"
#include "shared/routes/permissions.h"
#include "shared/routes/route_table.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "async_test_support.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using State = TeamService::MembershipState;

namespace {
// After the role come two separate rights. In the table below the first one opens product routes
// to staff, while the second opens none of the routes tried there.
const Yetkiler owner { TeamRole::owner, false, false };
const Yetkiler admin { TeamRole::admin, false, false };
const Yetkiler staff { TeamRole::staff, false, false };
const Yetkiler staffProducts { TeamRole::staff, true, false };
const Yetkiler staffReports { TeamRole::staff, false, true };

// Takes the predicate from the route's own entry in the table, so a case fails if either the
// route's gate or the decision rule changes. The route must carry a gate, because spec.gate is
// dereferenced directly.
GateView viewFor(const char *route, State state, const Yetkiler &own)
{
    const RouteSpec spec = routeTable(QString::fromUtf8(route), QStringLiteral("id-1"));
    return decideGate(spec.gate->predicate, state, own).view;
}

} // namespace

TEST(PermissionGate, DecisionsByRouteAndStanding)
{
    struct Case
    {
        const char *route;
        State state;
        Yetkiler own;
        GateView view;
    };
    const Case cases[] = {
        { "/products/edit", State::biliniyor, staffProducts, GateView::screen },
        { "/products/edit", State::biliniyor, staff, GateView::denied },
        { "/products/edit", State::biliniyor, owner, GateView::screen },
        { "/products/edit", State::biliniyor, admin, GateView::screen },
        { "/products/add", State::biliniyor, staffReports, GateView::denied },
        { "/products/quick-entry", State::biliniyor, staffProducts, GateView::screen },
        // The manager screens deny every staff member, whatever their rights.
        { "/reports", State::biliniyor, staffReports, GateView::denied },
        { "/reports/bugunu-kapat", State::biliniyor, staffReports, GateView::denied },
        { "/business-revenue", State::biliniyor, staffProducts, GateView::denied },
        { "/suppliers", State::biliniyor, staffReports, GateView::denied },
        { "/finance", State::biliniyor, staffReports, GateView::denied },
        { "/orders/field-map", State::biliniyor, staffReports, GateView::denied },
        { "/reports", State::biliniyor, admin, GateView::screen },
        { "/finance", State::biliniyor, owner, GateView::screen },
        // Not loaded or loading: the waiting page, whatever the record says.
        { "/reports", State::yuklenmedi, owner, GateView::waiting },
        { "/products/edit", State::yukleniyor, owner, GateView::waiting },
        // A standing that failed to load counts as staff without rights.
        { "/reports", State::bilinmiyor, owner, GateView::denied },
        { "/products/edit", State::bilinmiyor, staffProducts, GateView::denied },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(viewFor(c.route, c.state, c.own), c.view);
    }
    // The decision also reports the standing it worked with: the owner record passed in is
    // replaced by a default one, which is why the view above is denied.
    EXPECT_EQ(decideGate(GatePredicate::canManage, State::bilinmiyor, owner).standing, Yetkiler {});
}

TEST(PermissionGate, RoleTextsAndParsing)
{
    EXPECT_EQ(teamRoleLabelKey(TeamRole::owner), QStringLiteral("Sahip"));
    EXPECT_EQ(teamRoleLabelKey(TeamRole::admin), QStringLiteral("Ortak"));
    EXPECT_EQ(teamRoleLabelKey(TeamRole::staff), QStringLiteral("Personel"));
    EXPECT_EQ(parseTeamRole(QStringLiteral("owner")), TeamRole::owner);
    EXPECT_EQ(parseTeamRole(QStringLiteral("admin")), TeamRole::admin);
    // Matching is case-sensitive, and a text that is not recognised falls back to staff, the role
    // with the fewest rights.
    EXPECT_EQ(parseTeamRole(QStringLiteral("Owner")), TeamRole::staff);
    EXPECT_EQ(parseTeamRole(QString()), TeamRole::staff);
}

TEST(PermissionGate, GateCheckFollowsTheStanding)
{
    TeamService team(nullptr);
    GateCheck check(&team, nullptr);
    check.setPredicate(QStringLiteral("canEditProducts"));
    QSignalSpy changed(&check, &GateCheck::changed);
    EXPECT_EQ(check.view(), QStringLiteral("waiting"));

    team.setStanding(State::biliniyor, staffProducts, QStringLiteral("b-1"));
    EXPECT_EQ(check.view(), QStringLiteral("screen"));
    EXPECT_EQ(check.roleLabelKey(), QStringLiteral("Personel"));
    check.setPredicate(QStringLiteral("canManage"));
    EXPECT_EQ(check.view(), QStringLiteral("denied"));
    // The spy was attached after the first setPredicate(), so the two changes counted here are the
    // new standing and the switch to canManage.
    EXPECT_GE(changed.count(), 2);
}

TEST(TeamStanding, LoadResetsOnBusinessChangeAndDropsStaleResults)
{
    TeamService team(nullptr);
    kp::test::ManualSignal release;
    std::map<QString, std::optional<Yetkiler>> answers { { QStringLiteral("b"), staffProducts },
        { QStringLiteral("c"), std::nullopt } };
    // Every load waits until the test releases the answers.
    team.setStandingSource([&](QString id) -> QCoro::Task<std::optional<Yetkiler>> {
        co_await release.wait();
        // The answer is looked up after the release, by the id each load was started with, so the
        // loads for "b" and "c" are both open when the signal fires.
        co_return answers[id];
    });

    team.setStanding(State::biliniyor, owner, QStringLiteral("a"));
    team.load(QStringLiteral("b"));
    // Another business: the old standing is gone before anything is known.
    EXPECT_EQ(team.membershipState(), State::yukleniyor);
    EXPECT_EQ(team.own(), Yetkiler {});
    team.load(QStringLiteral("c")); // a newer load: the answer for "b" must be dropped
    release.fire();
    kp::test::settle();
    EXPECT_EQ(team.businessId(), QStringLiteral("c"));
    // "c" has no answer, which gives bilinmiyor and a default standing. Had the late answer for
    // "b" been applied, this would be biliniyor with the product right.
    EXPECT_EQ(team.membershipState(), State::bilinmiyor);
    EXPECT_EQ(team.own(), Yetkiler {});

    team.resetForSignOut();
    EXPECT_EQ(team.membershipState(), State::yuklenmedi);
    EXPECT_EQ(team.own().role, TeamRole::staff);
    EXPECT_TRUE(team.businessId().isEmpty());
}
