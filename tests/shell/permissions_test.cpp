/*
 * Checks who may open a gated screen. The first test takes the predicate from the route table and
 * lets decideGate() combine it with the loading state and the user's rights into a view: screen,
 * denied or waiting. The last one drives a GateCheck from a TeamService with a fixed repository
 * and watches which change signals come out as the standing or the predicate moves.
 */
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "shell/routes/gate_check.h"
#include "shell/routes/permissions.h"
#include "shell/routes/route_table.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "async_test_support.h"
#include "support/notify_spy.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using State = RolDurumu;

namespace {
// Owner and admin carry no extra rights here, so when they pass a gate it is by role alone. The
// first flag is the right to edit products, the second the one for reports.
const Yetkiler owner { TeamRole::owner, false, false };
const Yetkiler admin { TeamRole::admin, false, false };
const Yetkiler staff { TeamRole::staff, false, false };
const Yetkiler staffProducts { TeamRole::staff, true, false };
const Yetkiler staffReports { TeamRole::staff, false, true };

// Dereferences the plan's gate, so only routes that have one may be listed in the cases.
GateView viewFor(const char *route, State state, const Yetkiler &own)
{
    const RoutePlan plan = routeTable(QString::fromUtf8(route), QStringLiteral("id-1"));
    return decideGate(plan.gate->predicate, state, own).view;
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
    // The returned standing is reset too: the owner record passed in must not survive a failed
    // load, or code reading the standing would still see an owner.
    EXPECT_EQ(decideGate(GatePredicate::canManage, State::bilinmiyor, owner).standing, Yetkiler {});
}

TEST(PermissionGate, RoleTextsAndParsing)
{
    EXPECT_EQ(teamRoleLabelKey(TeamRole::owner), QStringLiteral("Sahip"));
    EXPECT_EQ(teamRoleLabelKey(TeamRole::admin), QStringLiteral("Ortak"));
    EXPECT_EQ(teamRoleLabelKey(TeamRole::staff), QStringLiteral("Personel"));
    EXPECT_EQ(parseTeamRole(QStringLiteral("owner")), TeamRole::owner);
    EXPECT_EQ(parseTeamRole(QStringLiteral("admin")), TeamRole::admin);
    // Roles match with their case, and text that is not recognised falls back to staff, the role
    // with the fewest rights.
    EXPECT_EQ(parseTeamRole(QStringLiteral("Owner")), TeamRole::staff);
    EXPECT_EQ(parseTeamRole(QString()), TeamRole::staff);
}

TEST(PermissionGate, GateCheckFollowsTheStanding)
{
    auto repository = std::make_shared<kp::test::FixedTeamRepository>();
    repository->standings.insert(QStringLiteral("b-1"), staffProducts);
    kp::test::FakeRestBackend backend;
    // The service receives a function returning a reference to the backend, so the backend is
    // declared first and outlives it.
    TeamService team(repository, [&]() -> BackendClient & { return backend; });
    GateCheck check(&team, nullptr);
    check.setPredicate(QStringLiteral("canEditProducts"));
    // Attached after the first setPredicate(), so that change is not among the recorded signals.
    kp::test::NotifySpy spy(&check);
    EXPECT_EQ(check.view(), GateCheck::View::Waiting);

    // Each step announces exactly the outputs it moved.
    kp::test::awaitTask(team.load(QStringLiteral("b-1")));
    EXPECT_EQ(check.view(), GateCheck::View::Screen);
    EXPECT_EQ(check.roleLabelKey(), QStringLiteral("Personel"));
    // Only the view is announced: the label already read "Personel" before the load, as a standing
    // not yet loaded counts as staff.
    EXPECT_EQ(spy.fired(), QStringList { QStringLiteral("viewChanged") });

    spy.clear();
    // The same standing is judged again without another load: the right to edit products passes
    // canEditProducts but not canManage.
    check.setPredicate(QStringLiteral("canManage"));
    EXPECT_EQ(check.view(), GateCheck::View::Denied);
    EXPECT_EQ(spy.fired(),
        (QStringList { QStringLiteral("predicateChanged"), QStringLiteral("viewChanged") }));

    spy.clear();
    // Setting the same predicate again must stay silent, which is why predicateChanged is absent
    // from the list below.
    check.setPredicate(QStringLiteral("canManage"));
    // A guest owner gets the owner role without a load, so the label moves from "Personel" to
    // "Sahip" and the view from denied to screen, one signal for each.
    team.setGuestOwner(QStringLiteral("guest"));
    EXPECT_EQ(check.view(), GateCheck::View::Screen);
    EXPECT_EQ(check.roleLabelKey(), QStringLiteral("Sahip"));
    EXPECT_EQ(spy.fired(),
        (QStringList { QStringLiteral("roleLabelKeyChanged"), QStringLiteral("viewChanged") }));
}
