// The home's "EKİBİM SAHADA" card: for whom it shows, how many of the team are live out of the
// whole team, the handovers that wait, a failed position read, loading once per business and
// again when "Sahadakiler" closes.

#include "features/field/position_backend.h"

#include "core/clock.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/field/cash_handover_service.h"
#include "features/field/member_location_service.h"
#include "features/home/team_in_field_card.h"
#include "support/await_task.h"
#include "support/settle.h"
#include "ui/ledger_screen_session.h"

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Wires the real team, position and handover services to one fake backend and one fixed clock, so
// a test sets up its case in `teams`, `backend` and `session` and then reads the card. Members are
// destroyed in reverse order, so the services go before the backend, repository and clock they
// refer to.
class TeamInFieldCardTest : public ::testing::Test
{
protected:
    TeamInFieldCardTest()
    {
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setClock(&clock);
        // start() hands the card no session, so the process-wide instance is the way to reach this
        // one. The destructor clears it because the session dies with the fixture.
        LedgerScreenSession::setInstance(&session);
        backend.signIn(QStringLiteral("u1"));
        standAs(TeamRole::owner, 3);
    }
    ~TeamInFieldCardTest() override { LedgerScreenSession::setInstance(nullptr); }

    /// The user's role in b1 and a team of `size` members (u1, u2, …).
    void standAs(TeamRole role, int size, const QString &business = QStringLiteral("b1"))
    {
        teams->standings.insert(business, Yetkiler { role, false, false });
        QList<TeamMember> members;
        // Only u1, the signed-in user, gets the given role; the rest are staff.
        // standAs(TeamRole::admin, 2) makes u1 an admin and u2 staff.
        for (int i = 1; i <= size; ++i)
            members.append({ QStringLiteral("u%1").arg(i), i == 1 ? role : TeamRole::staff });
        teams->members.insert(business, members);
        // Filling the repository is not enough: the service answers from what it loaded last, so
        // the load must finish before a card is checked.
        awaitTask(team.load(business));
    }

    // Builds a card the way each test needs it: the three services are set before start(), and the
    // settling rounds let its asynchronous reads finish. A test that holds an answer back gets the
    // card with that read still open.
    std::unique_ptr<TeamInFieldCardState> start()
    {
        auto card = std::make_unique<TeamInFieldCardState>();
        card->setLocations(&locations);
        card->setHandovers(&handovers);
        card->setTeam(&team);
        card->start();
        settleRounds(10);
        return card;
    }

    int positionReads() const
    {
        int n = 0;
        // Matching on the procedure name keeps any other remote call out of the figure.
        for (const auto &call : backend.rpcCalls)
            n += call.first == QStringLiteral("saha_son_konumlar") ? 1 : 0;
        return n;
    }

    // Positions are given as ages before this fixed time, so whether one is live never depends on
    // how long the test runs.
    FakeClock clock { QDateTime(QDate(2025, 3, 20), QTime(9, 30), Qt::UTC) };
    LedgerScreenSession session { nullptr };
    PositionBackend backend;
    std::shared_ptr<FixedTeamRepository> teams = std::make_shared<FixedTeamRepository>();
    TeamService team { teams, [this]() -> BackendClient & { return backend; } };
    MemberLocationService locations { &backend, clock };
    CashHandoverService handovers { &backend, clock };
};

TEST_F(TeamInFieldCardTest, ShowsOnlyToAManagerOfAWholesaleBusinessWithATeam)
{
    // Each hidden case breaks one condition of the first row: team size, kind of business, role or
    // selected business.
    const struct
    {
        const char *name;
        bool wholesale;
        TeamRole role;
        int members;
        bool business;
        bool shown;
    } cases[] = {
        { "owner, wholesale, three members", true, TeamRole::owner, 3, true, true },
        { "admin, wholesale, two members", true, TeamRole::admin, 2, true, true },
        { "the owner alone", true, TeamRole::owner, 1, true, false },
        { "a retail business", false, TeamRole::owner, 3, true, false },
        { "staff", true, TeamRole::staff, 3, true, false },
        { "no business", true, TeamRole::owner, 3, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session.setWholesale(c.wholesale);
        // Only the session loses its business here. standAs() still loads three members for b1, so
        // the missing selection alone has to hide the card.
        session.setBusinessId(c.business ? QStringLiteral("b1") : QString());
        standAs(c.role, c.members);
        auto card = start();
        EXPECT_EQ(card->shown(), c.shown);
    }
}

TEST_F(TeamInFieldCardTest, CountsLiveMembersOutOfTheTeamAndWaitingHandovers)
{
    // With a team of u1, u2 and u3, the two-minute-old position counts as live and the
    // seven-minute-old one does not, which gives 1 / 3.
    backend.addPosition("u2", clock.now().addSecs(-2 * 60), 37.87, 32.49, 30.0);
    backend.addPosition("u3", clock.now().addSecs(-7 * 60), 37.88, 32.50);
    // Someone who left the team still has a fresh position: not one of the team's.
    backend.addPosition("u8", clock.now().addSecs(-30), 37.80, 32.40);
    backend.addPendingHandover("h1", "u2");
    backend.addPendingHandover("h2", "u3");
    // A handover of b2 must not be counted, so two of the three wait here.
    backend.addPendingHandover("h3", "u2", "b2");
    auto card = start();
    ASSERT_TRUE(card->shown());
    EXPECT_EQ(card->liveCount(), 1);
    EXPECT_EQ(card->mainLine(), QStringLiteral("1 / 3 kişi sahada"));
    EXPECT_EQ(card->pendingCount(), 2);
    EXPECT_EQ(card->pendingLine(), QStringLiteral("2 kasa teslimi onayınızı bekliyor"));
    // Stops the test here if there was no read, since the next line takes the first element of the
    // call list.
    ASSERT_EQ(positionReads(), 1);
    EXPECT_EQ(backend.rpcCalls.first().second.value("p_business_id").toString(), "b1");
}

TEST_F(TeamInFieldCardTest, NobodyLiveAndNothingWaitingSayNoOneShares)
{
    // Exactly 300 seconds old: the limit itself already counts as too old.
    backend.addPosition("u2", clock.now().addSecs(-5 * 60), 37.87, 32.49);
    auto card = start();
    EXPECT_EQ(card->liveCount(), 0) << "five minutes old is no longer live";
    EXPECT_EQ(card->mainLine(), QStringLiteral("Şu an konum paylaşan yok"));
    // With nothing waiting the line is empty rather than a sentence about zero handovers.
    EXPECT_TRUE(card->pendingLine().isEmpty());
}

TEST_F(TeamInFieldCardTest, AFailedPositionReadCountsNobodyLiveButKeepsTheHandovers)
{
    // One minute old, so u2 would be live if the read succeeded. The "nobody" line below can
    // therefore only come from the failure.
    backend.addPosition("u2", clock.now().addSecs(-60), 37.87, 32.49);
    backend.failPositions = true;
    backend.addPendingHandover("h1", "u3");
    auto card = start();
    EXPECT_EQ(card->mainLine(), QStringLiteral("Şu an konum paylaşan yok"));
    EXPECT_EQ(card->pendingLine(), QStringLiteral("1 kasa teslimi onayınızı bekliyor"));
}

TEST_F(TeamInFieldCardTest, LoadsOncePerBusinessAndAgainWhenTheFieldScreenCloses)
{
    backend.addPosition("u2", clock.now().addSecs(-60), 37.87, 32.49);
    auto card = start();
    EXPECT_EQ(card->loadedBusiness(), QStringLiteral("b1"));
    EXPECT_EQ(card->mainLine(), QStringLiteral("1 / 3 kişi sahada"));
    ASSERT_EQ(positionReads(), 1);

    // The same business again (a rename, a currency change): nothing is asked.
    session.setBusinessName(QStringLiteral("Yeni ad"));
    // Gives an unwanted reload time to reach the backend, otherwise the unchanged count would
    // prove nothing.
    settleRounds(10);
    EXPECT_EQ(positionReads(), 1);

    QString route;
    // The card only asks for navigation through this signal; the test plays the shell by keeping
    // the route and reporting it closed later.
    QObject::connect(card.get(), &ScreenStateBase::navigate,
        [&](const QString &r, const QVariant &) { route = r; });
    card->open();
    EXPECT_EQ(route, QStringLiteral("/orders/field-map"));
    // Added while the field screen is open, so the step from 1 / 3 to 2 / 3 needs a new read after
    // the close.
    backend.addPosition("u3", clock.now().addSecs(-10), 37.88, 32.50);
    card->routeClosed(route, QVariant());
    settleRounds(10);
    EXPECT_EQ(positionReads(), 2);
    EXPECT_EQ(card->mainLine(), QStringLiteral("2 / 3 kişi sahada"));

    // Another wholesale business: its own figures, from zero.
    standAs(TeamRole::owner, 2, QStringLiteral("b2"));
    // The fake keeps one list of positions for all businesses, so b1's are removed before the
    // switch.
    backend.positions = {};
    backend.addPendingHandover("h9", "u2", "b2");
    session.setBusinessId(QStringLiteral("b2"));
    settleRounds(10);
    EXPECT_EQ(card->loadedBusiness(), QStringLiteral("b2"));
    // Three reads in all: the start, the closed field screen and the change of business.
    EXPECT_EQ(positionReads(), 3);
    EXPECT_EQ(backend.rpcCalls.last().second.value("p_business_id").toString(), "b2");
    EXPECT_EQ(card->mainLine(), QStringLiteral("Şu an konum paylaşan yok"));
    EXPECT_EQ(card->pendingCount(), 1);
}

TEST_F(TeamInFieldCardTest, AnAnswerForTheBusinessLeftBehindIsDropped)
{
    // Position answers now wait in `backend.held` in the order they were asked for: index 0 is
    // b1's, index 1 will be b2's.
    backend.holdPositions = true;
    backend.addPosition("u2", clock.now().addSecs(-60), 37.87, 32.49);
    auto card = start();
    ASSERT_EQ(backend.held.size(), 1u);

    // The user moves to b2 while b1's positions are still on their way.
    standAs(TeamRole::owner, 2, QStringLiteral("b2"));
    backend.positions = {};
    session.setBusinessId(QStringLiteral("b2"));
    settleRounds(10);
    ASSERT_EQ(backend.held.size(), 2u);
    // Releases the newer answer first, so the card already holds b2's figures when the older one
    // comes in.
    backend.release(1);
    settleRounds(10);
    EXPECT_EQ(card->mainLine(), QStringLiteral("Şu an konum paylaşan yok"));

    // b1's answer, with u2 live, arrives last and changes nothing.
    backend.release(0);
    settleRounds(10);
    EXPECT_EQ(card->loadedBusiness(), QStringLiteral("b2"));
    EXPECT_EQ(card->liveCount(), 0);
    EXPECT_EQ(card->mainLine(), QStringLiteral("Şu an konum paylaşan yok"));
}

TEST_F(TeamInFieldCardTest, StaffAndSignedOutUsersAreNotAskedForFigures)
{
    // Replaces the owner standing from the constructor, so the same team of three is now seen by a
    // staff member.
    standAs(TeamRole::staff, 3);
    auto staff = start();
    EXPECT_EQ(positionReads(), 0);
    EXPECT_TRUE(staff->loadedBusiness().isEmpty());
    // The card goes before the role and the session change; left alive, it could follow them and
    // add reads to the counts below.
    staff.reset();

    standAs(TeamRole::owner, 3);
    session.setSignedInUserId(QString());
    auto signedOut = start();
    EXPECT_EQ(positionReads(), 0);

    // Signing in loads at once.
    session.setSignedInUserId(QStringLiteral("u1"));
    // start() is not called again: the running card notices the sign-in through the session.
    settleRounds(10);
    EXPECT_EQ(positionReads(), 1);
    EXPECT_EQ(signedOut->loadedBusiness(), QStringLiteral("b1"));
}

} // namespace
} // namespace kp::test
