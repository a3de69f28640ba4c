// The route map's card on a tapped member: "Gününü aç" opens the member's day with the name and
// the position the map shows.

#include "features/field/field_fixture.h"
#include "features/field/position_backend.h"

#include "features/field/route_map_state.h"
#include "features/field/route_repository.h"
#include "ui/ledger_screen_session.h"

namespace kp::test {
namespace {

// Opens the route map for a member with a known position, taps the member and follows the card's
// action to the member's day. The session is installed as the shared instance before the map is
// built, and the position comes from the in-memory backend through the location service. The test
// catches the navigate signal and checks the route and each value handed on.
class RouteMapStateTest : public FieldFixture
{
protected:
    RouteMapStateTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
    }
    // The shared pointer must be cleared before the session member is destroyed.
    ~RouteMapStateTest() override { LedgerScreenSession::setInstance(nullptr); }

    LedgerScreenSession session { nullptr };
    PositionBackend backend;
    MemberLocationService locations { &backend, clock };
    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(RouteMapStateTest, OpeningATappedMembersDayPassesTheNameAndPosition)
{
    const QDateTime at = clock.now().addSecs(-90);
    // The speed is left out and the battery given, to show that a missing value stays out of the
    // argument while a reported one is passed on.
    backend.addPosition("u2", at, 37.87, 32.49, std::nullopt, 41);
    RouteMapState map;
    map.setRepository(routes);
    map.setLocations(&locations);
    map.setMemberId(QStringLiteral("u2"));
    map.setMemberName(QStringLiteral("Mehmet"));
    map.start();
    // Loading ends asynchronously, and the member can be selected only when the positions are
    // there.
    ASSERT_TRUE(eventually([&] { return !map.loading(); }));
    map.selectMember(QStringLiteral("u2"));
    ASSERT_EQ(map.infoAction(), QStringLiteral("Gününü aç"));

    QString route;
    QVariantMap argument;
    // Connected before the action runs, so that a signal sent at once is not missed.
    QObject::connect(&map, &ScreenStateBase::navigate, [&](const QString &r, const QVariant &a) {
        route = r;
        argument = a.toMap();
    });
    map.runInfoAction();
    EXPECT_EQ(route, QStringLiteral("/orders/member-day"));
    EXPECT_EQ(argument.value("memberId").toString(), "u2");
    EXPECT_EQ(argument.value("memberName").toString(), "Mehmet");
    const QVariantMap position = argument.value("position").toMap();
    EXPECT_EQ(position.value("userId").toString(), "u2");
    EXPECT_DOUBLE_EQ(position.value("latitude").toDouble(), 37.87);
    EXPECT_DOUBLE_EQ(position.value("longitude").toDouble(), 32.49);
    // The exact time survives the way through ISO text with milliseconds and back.
    EXPECT_EQ(position.value("recordedAt").toDateTime(), at);
    EXPECT_FALSE(position.contains("speedKmh")) << "no speed was reported";
    EXPECT_EQ(position.value("batteryPct").toInt(), 41);
}

} // namespace
} // namespace kp::test
