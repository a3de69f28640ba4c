// "Sahadakiler" over a real ledger and an in-memory backend: one card per team member in the
// team's order with today's stops (skipped visits left out), the movement, the age of the last
// position and the battery; the signed-in user among them; a failed read in place of the list
// until a later one succeeds; the ways into the member's day and the route map.

#include "features/field/field_fixture.h"
#include "features/field/position_backend.h"

#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/field/field_map_state.h"
#include "features/field/route_repository.h"
#include "support/await_task.h"
#include "ui/ledger_screen_session.h"

namespace kp::test {
namespace {

// Checks the finished texts and flags of the team cards, with visits read from a ledger, positions
// from a fake backend and the roster from a fixed repository. The constructor fills a session and
// makes it the current one, setTeam() loads a roster into the service, and open() wires a holder
// to its sources, starts it and waits for the first load. Roster, visits and positions go in
// before open(), because start() begins the read; positions added later are picked up through
// reload(). Tests that need a load to stay unfinished build the holder by hand.
class FieldMapStateTest : public FieldFixture
{
protected:
    FieldMapStateTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // The holder takes no session argument, so the session has to be filled and made current
        // before a FieldMapState is created.
        LedgerScreenSession::setInstance(&session);
        backend.signIn(QStringLiteral("u1"));
        teams->standings.insert(QStringLiteral("b1"), Yetkiler::owner());
    }
    // The instance points to a member of this fixture. A destructor's body runs before the members
    // are destroyed, so the pointer is cleared while the session still exists.
    ~FieldMapStateTest() override { LedgerScreenSession::setInstance(nullptr); }

    void setTeam(const QList<TeamMember> &members)
    {
        teams->members.insert(QStringLiteral("b1"), members);
        // Awaited to its end, so an open() that follows finds the roster already in the service.
        awaitTask(team.load(QStringLiteral("b1")));
    }

    std::unique_ptr<FieldMapState> open()
    {
        auto field = std::make_unique<FieldMapState>();
        field->setRepository(routes);
        field->setLocations(&locations);
        field->setTeam(&team);
        field->start();
        // The non-fatal check is needed because Google Test's ASSERT macros work only in functions
        // returning void. After a timeout the holder is still returned.
        EXPECT_TRUE(eventually([&] { return !field->loading(); }));
        return field;
    }

    /// The cards' values of the key, in the list's order.
    static QStringList column(const QVariantList &rows, const char *key)
    {
        // Every value goes through toString(), so booleans compare as "true" and "false", and a
        // missing key gives an empty string instead of shortening the list.
        QStringList out;
        for (const QVariant &r : rows)
            out << r.toMap().value(QString::fromLatin1(key)).toString();
        return out;
    }

    /// The route and argument the holder asks the view to open by `act`.
    std::pair<QString, QVariant> opened(FieldMapState &field, const std::function<void()> &act)
    {
        // Stays an empty route with an invalid argument if `act` does not navigate. The signal
        // must come during the call, as the connection ends right after it.
        std::pair<QString, QVariant> out;
        const auto c = QObject::connect(&field, &ScreenStateBase::navigate,
            [&](const QString &route, const QVariant &argument) {
                out = { route, argument };
            });
        act();
        // The lambda writes to a local by reference, so the connection must not outlive this
        // function; a later navigation would write to a destroyed pair.
        QObject::disconnect(c);
        return out;
    }

    // Taken from the fixture's clock, which the route repository and the location service also
    // use, so the visits' day and the holder's day cannot drift apart.
    QDate today() const { return clock.now().toLocalTime().date(); }

    LedgerScreenSession session { nullptr };
    // Members are destroyed in reverse order. The backend and the repository stand above the
    // services that refer to them and so outlive them; keep this order.
    PositionBackend backend;
    std::shared_ptr<FixedTeamRepository> teams = std::make_shared<FixedTeamRepository>();
    // The explicit return type matters: a deduced one would be PositionBackend by value, and the
    // service would not get this backend.
    TeamService team { teams, [this]() -> BackendClient & { return backend; } };
    MemberLocationService locations { &backend, clock };
    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(FieldMapStateTest, EveryMemberHasACardWithTodaysStopsMovementAgeAndBattery)
{
    // The last member has no name, so the card falls back to a title for the role, "Personel". The
    // signed-in u1 gets "(siz)" after the name.
    setTeam({ { QStringLiteral("u1"), TeamRole::owner, false, false, QStringLiteral("Ayşe") },
        { QStringLiteral("u2"), TeamRole::staff, false, false, QStringLiteral("Mehmet") },
        { QStringLiteral("u3"), TeamRole::admin, false, false, QStringLiteral("Zeynep") },
        { QStringLiteral("u4"), TeamRole::staff } });
    for (int i = 1; i <= 6; ++i)
        addDealer({ .id = QStringLiteral("d%1").arg(i) });
    // Mehmet: four visits today, two of them skipped; one more yesterday and one in another
    // business, which do not count. Zeynep: only a skipped visit.
    addVisit("v1", "d1", today(), "ordered", "u2");
    addVisit("v2", "d2", today(), "skipped", "u2");
    addVisit("v3", "d3", today(), "no_sale", "u2");
    addVisit("v4", "d4", today(), "skipped", "u2");
    addVisit("v5", "d5", today().addDays(-1), "ordered", "u2");
    addVisit("v6", "d6", today(), "skipped", "u3");
    addBusiness(QStringLiteral("b2"));
    addDealer({ .id = "x1", .business = "b2" });
    addVisit("v7", "x1", today(), "ordered", "u2", {}, "b2");
    // After the time come latitude, longitude, speed and battery. The battery may be left out, as
    // for u3.
    backend.addPosition("u2", clock.now().addSecs(-120), 37.87, 32.49, 34.0, 64);
    backend.addPosition("u3", clock.now().addSecs(-7 * 60), 37.88, 32.50, 40.0);
    backend.addPosition("u9", clock.now().addSecs(-60), 37.80, 32.40, 0.0, 90);

    auto field = open();
    EXPECT_TRUE(field->error().isEmpty());
    EXPECT_TRUE(field->emptyText().isEmpty());
    const QVariantList cards = field->members();
    EXPECT_EQ(column(cards, "userId"), (QStringList { "u1", "u2", "u3", "u4" }))
        << "the team's order; a position of someone outside the team gets no card";
    EXPECT_EQ(
        column(cards, "title"), (QStringList { "Ayşe (siz)", "Mehmet", "Zeynep", "Personel" }));
    // For Mehmet v1 and v3 make 2 stops, a speed of 34 counts as moving, 120 seconds become 2
    // minutes and 64 is the charge. Zeynep's position is 7 minutes old, so her speed of 40 is not
    // shown and only the lost connection and its age remain. Without a position a single text
    // stands alone.
    EXPECT_EQ(column(cards, "subtitle"),
        (QStringList { "Konum paylaşmıyor",
            "Bugün 2 durak · Yolda · 34 km/s · 2 dk önce · %64 şarj", "Bağlantı yok · 7 dk önce",
            "Konum paylaşmıyor" }));
    // A position can be known without being live, as for u3. Ages of 120 and 420 seconds fall on
    // either side of the limit; the exact limit is not pinned here.
    EXPECT_EQ(column(cards, "live"), (QStringList { "false", "true", "false", "false" }));
    EXPECT_EQ(column(cards, "hasPosition"), (QStringList { "false", "true", "true", "false" }));
    // Owner and admin both count as managers; staff do not.
    EXPECT_EQ(column(cards, "manager"), (QStringList { "true", "false", "true", "false" }));
    // One call for the business serves all four cards; asking per member would raise this count.
    ASSERT_EQ(backend.rpcCalls.size(), 1);
    EXPECT_EQ(backend.rpcCalls.first().second.value("p_business_id").toString(), "b1");
}

TEST_F(FieldMapStateTest, TheSignedInUserWithoutANameIsListedAsSiz)
{
    // The signed-in user stands second here and stays there: the list keeps the roster's order and
    // does not move the user to the top.
    setTeam({ { QStringLiteral("u2"), TeamRole::staff, false, false, QStringLiteral("Mehmet") },
        { QStringLiteral("u1"), TeamRole::owner } });
    auto field = open();
    EXPECT_EQ(column(field->members(), "title"), (QStringList { "Mehmet", "Siz" }));
}

TEST_F(FieldMapStateTest, TodaysVisitsAreCountedPerMemberWithoutSkippedOnes)
{
    for (int i = 1; i <= 5; ++i)
        addDealer({ .id = QStringLiteral("d%1").arg(i) });
    addVisit("v1", "d1", today(), "ordered", "u2");
    addVisit("v2", "d2", today(), "skipped", "u2");
    addVisit("v3", "d3", today(), "collected", "u2");
    addVisit("v4", "d4", today(), "skipped", "u3");
    addVisit("v5", "d5", today(), "no_sale", "u1");
    const Result<QHash<QString, int>> counts
        = awaitTask(countTodayVisitsByMember(routes, QStringLiteral("b1"), clock.now()));
    ASSERT_TRUE(counts.isSuccess());
    // u3 has only a skipped visit and is absent from the hash, not present with 0, so a reader has
    // to take a missing member as zero. Of u2's three visits v1 and v3 remain.
    const QHash<QString, int> expected { { "u2", 2 }, { "u1", 1 } };
    EXPECT_EQ(counts.value(), expected);
}

TEST_F(FieldMapStateTest, AFailedReadShowsItsMessageUntilALaterLoadSucceeds)
{
    setTeam(
        { { QStringLiteral("u1"), TeamRole::owner }, { QStringLiteral("u2"), TeamRole::staff } });
    // Set before open(), since the first read already starts there.
    backend.failPositions = true;
    auto field = open();
    EXPECT_EQ(
        field->error(), QStringLiteral("Konumlar alınamadı. İnternet bağlantınızı kontrol edin."));

    backend.failPositions = false;
    backend.addPosition("u2", clock.now().addSecs(-30), 37.87, 32.49);
    field->reload();
    ASSERT_TRUE(eventually([&] { return field->error().isEmpty(); }));
    // Thirty seconds is below a minute and reads "az önce". No stops, speed or battery were given,
    // so those parts are dropped together with their separators.
    EXPECT_EQ(column(field->members(), "subtitle"),
        (QStringList { "Konum paylaşmıyor", "Duruyor · az önce" }));
    // The failed call counts too: one from open() and one from reload().
    EXPECT_EQ(backend.rpcCalls.size(), 2);
}

TEST_F(FieldMapStateTest, AnEmptyTeamInvitesStaffAndStaffSeeNoList)
{
    // The roster is empty but the standing is still the owner's, which is why the text invites
    // staff.
    setTeam({});
    auto field = open();
    EXPECT_TRUE(field->members().isEmpty());
    EXPECT_EQ(field->emptyText(),
        QStringLiteral(
            "Henüz ekip üyeniz yok. Ayarlar → Ekip bölümünden personelinizi davet edin."));
    EXPECT_TRUE(field->canManage());

    // The session still says owner or admin; the standing held by the team service is what
    // withholds the list. The open holder follows it without a reload().
    teams->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::staff });
    setTeam(
        { { QStringLiteral("u1"), TeamRole::staff }, { QStringLiteral("u2"), TeamRole::owner } });
    EXPECT_FALSE(field->canManage());
    EXPECT_TRUE(field->members().isEmpty()) << "staff never see the team's positions";
}

TEST_F(FieldMapStateTest, CardsOpenTheMembersDayAndTheRouteMap)
{
    setTeam({ { QStringLiteral("u1"), TeamRole::owner },
        { QStringLiteral("u2"), TeamRole::staff, false, false, QStringLiteral("Mehmet") },
        { QStringLiteral("u3"), TeamRole::staff, false, false, QStringLiteral("Zeynep") } });
    // Kept in a variable because the same instant is compared with the passed "recordedAt" below.
    const QDateTime at = clock.now().addSecs(-120);
    backend.addPosition("u2", at, 37.87, 32.49, 34.0, 64);
    auto field = open();

    const auto day = opened(*field, [&] { field->openMemberDay(QStringLiteral("u2")); });
    EXPECT_EQ(day.first, QStringLiteral("/orders/member-day"));
    const QVariantMap dayArgs = day.second.toMap();
    EXPECT_EQ(dayArgs.value("memberId").toString(), "u2");
    EXPECT_EQ(dayArgs.value("memberName").toString(), "Mehmet");
    // The member day tests hand setPosition() a map with these same keys, so a renamed key has to
    // change on both sides.
    const QVariantMap position = dayArgs.value("position").toMap();
    EXPECT_DOUBLE_EQ(position.value("latitude").toDouble(), 37.87);
    EXPECT_DOUBLE_EQ(position.value("longitude").toDouble(), 32.49);
    EXPECT_EQ(position.value("recordedAt").toDateTime(), at);
    EXPECT_DOUBLE_EQ(position.value("speedKmh").toDouble(), 34.0);
    EXPECT_EQ(position.value("batteryPct").toInt(), 64);

    const auto without = opened(*field, [&] { field->openMemberDay(QStringLiteral("u3")); });
    EXPECT_EQ(without.first, QStringLiteral("/orders/member-day"));
    // The key is left out altogether; an empty map would still make contains() true.
    EXPECT_FALSE(without.second.toMap().contains("position")) << "Zeynep shares no position";
    EXPECT_EQ(without.second.toMap().value("memberName").toString(), "Zeynep");

    const auto map = opened(*field, [&] { field->openMemberMap(QStringLiteral("u2")); });
    EXPECT_EQ(map.first, QStringLiteral("/orders/route-map"));
    EXPECT_EQ(
        map.second.toMap(), (QVariantMap { { "memberId", "u2" }, { "memberName", "Mehmet" } }));

    // This local hides the fixture's service of the same name for the rest of the test.
    const auto team = opened(*field, [&] { field->openTeamMap(); });
    EXPECT_EQ(team.first, QStringLiteral("/orders/route-map"));
    EXPECT_FALSE(team.second.isValid()) << "the whole team: no member";
}

TEST_F(FieldMapStateTest, AnOlderLoadEndingAfterANewerOneChangesNothing)
{
    setTeam(
        { { QStringLiteral("u1"), TeamRole::owner }, { QStringLiteral("u2"), TeamRole::staff } });
    // Requests now wait in backend.held in the order they were asked, so the test can answer them
    // out of order.
    backend.holdPositions = true;
    // open() cannot be used here: it waits for loading to end, which a held answer prevents.
    auto field = std::make_unique<FieldMapState>();
    field->setRepository(routes);
    field->setLocations(&locations);
    field->setTeam(&team);
    field->start(); // asks with no position of u2
    backend.addPosition("u2", clock.now().addSecs(-30), 37.87, 32.49);
    field->reload(); // asks again, u2 now live
    ASSERT_EQ(backend.held.size(), 2u);
    // The newer request, at index 1, is answered first and ends the loading.
    backend.release(1);
    ASSERT_TRUE(eventually([&] { return !field->loading(); }));
    EXPECT_EQ(column(field->members(), "subtitle"),
        (QStringList { "Konum paylaşmıyor", "Duruyor · az önce" }));

    backend.release(0);
    // Nothing should change, so there is no condition to wait for; the late answer just gets time
    // to arrive before the cards are compared again.
    ledger.settle(10);
    EXPECT_EQ(column(field->members(), "subtitle"),
        (QStringList { "Konum paylaşmıyor", "Duruyor · az önce" }))
        << "the first answer, without u2's position, came too late";

    // A load still on its way when the screen closes ends without touching it.
    field->reload();
    // Released requests keep their place in the list, so the third one is released below by index
    // 2.
    ASSERT_EQ(backend.held.size(), 3u);
    field.reset();
    // The answer arrives after the holder is destroyed. No expectation follows; the task only has
    // to run to its end.
    backend.release(2);
    ledger.settle(10);
}

TEST_F(FieldMapStateTest, TheListRefreshesEveryThirtySecondsWhileOpen)
{
    setTeam({ { QStringLiteral("u1"), TeamRole::owner } });
    auto field = open();
    EXPECT_TRUE(field->refreshing());
    // The interval is in milliseconds. Only the setting is read, so the test does not wait for a
    // refresh.
    EXPECT_EQ(field->refreshInterval(), 30'000);
}

TEST_F(FieldMapStateTest, NoBusinessAsksNothing)
{
    session.setBusinessId(QString());
    // The roster is still loaded for b1, so the session's empty business is what keeps the holder
    // from asking.
    setTeam({ { QStringLiteral("u1"), TeamRole::owner } });
    auto field = std::make_unique<FieldMapState>();
    field->setRepository(routes);
    field->setLocations(&locations);
    field->setTeam(&team);
    field->start();
    ledger.settle(10);
    EXPECT_TRUE(backend.rpcCalls.isEmpty());
}

} // namespace
} // namespace kp::test
