// The two team cards at the end of the dashboard: which one a business shows, for whom, until
// a second member exists, and a dismissal that lasts.

#include "core/preferences.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/team_invite_card_state.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kp;

namespace {

/// Preferences that fail to read, like a broken store.
class UnreadablePreferences : public MemoryPreferences
{
public:
    QVariant value(const QString &, const QVariant & = {}) const override
    {
        throw std::runtime_error("okunamadı");
    }
};

class TeamCards : public ::testing::Test
{
protected:
    TeamCards()
    {
        backend.signIn(QStringLiteral("me"));
        repository->standings.insert(QStringLiteral("mine"), Yetkiler::owner());
        repository->standings.insert(QStringLiteral("theirs"), Yetkiler { TeamRole::staff });
        repository->members.insert(
            QStringLiteral("mine"), { TeamMember { QStringLiteral("me"), TeamRole::owner } });
        repository->members.insert(
            QStringLiteral("theirs"), { TeamMember { QStringLiteral("me"), TeamRole::staff } });
    }

    /// Whether the wholesale and the partner card show for the business in the mode.
    std::pair<bool, bool> shownFor(BusinessMode m, const QString &business)
    {
        mode = m;
        test::awaitTask(team.load(business));
        return { setup.shown(), partner.shown() };
    }

    test::FakeRestBackend backend;
    std::shared_ptr<test::FixedTeamRepository> repository
        = std::make_shared<test::FixedTeamRepository>();
    TeamService team { repository, [this]() -> BackendClient & { return backend; } };
    std::optional<BusinessMode> mode = BusinessMode::retail;
    MemoryPreferences prefs;
    std::function<Preferences &()> prefsOf = [this]() -> Preferences & { return prefs; };
    TeamInviteCardState setup { team, [this] { return mode; }, prefsOf };
    TeamInviteCardState partner { team, [this] { return mode; }, prefsOf };

    void SetUp() override
    {
        setup.setWholesaleCard(true);
        partner.setWholesaleCard(false);
    }
};

} // namespace

TEST_F(TeamCards, EachModeShowsItsCardToAManagerWhoWorksAlone)
{
    EXPECT_EQ(
        shownFor(BusinessMode::wholesale, QStringLiteral("mine")), std::make_pair(true, false));
    EXPECT_EQ(shownFor(BusinessMode::retail, QStringLiteral("mine")), std::make_pair(false, true));
    EXPECT_EQ(
        shownFor(BusinessMode::wholesale, QStringLiteral("theirs")), std::make_pair(false, false));

    // A second member: both go.
    repository->members[QStringLiteral("mine")].append(
        TeamMember { QStringLiteral("ali"), TeamRole::staff });
    EXPECT_EQ(
        shownFor(BusinessMode::wholesale, QStringLiteral("mine")), std::make_pair(false, false));
    // Before the team is loaded (no member yet) nothing shows.
    team.reset();
    EXPECT_FALSE(setup.shown());
}

TEST_F(TeamCards, DismissalHidesAtOnceAndLasts)
{
    ASSERT_EQ(shownFor(BusinessMode::retail, QStringLiteral("mine")), std::make_pair(false, true));
    partner.dismiss();
    EXPECT_FALSE(partner.shown());
    EXPECT_TRUE(prefs.value(QStringLiteral("ekip_seridi_kapatildi")).toBool());
    EXPECT_FALSE(prefs.contains(QStringLiteral("ekip_rehberi_kapatildi")));

    // After a restart the stored dismissal keeps it hidden.
    TeamInviteCardState again { team, [this] { return mode; }, prefsOf };
    again.setWholesaleCard(false);
    EXPECT_FALSE(again.shown());

    // An unreadable preference hides the card.
    UnreadablePreferences broken;
    TeamInviteCardState unreadable { team, [this] { return mode; },
        [&broken]() -> Preferences & { return broken; } };
    EXPECT_FALSE(unreadable.shown());
}
