/*
 * Drives the home screen's prompt controller through fakes and checks its two prompts: the
 * question about a pending join request and the one-time explanation of notifications. Opening the
 * shell or a change in the team brings up a join request, while a shell rebuild hands over the
 * business and may schedule the explanation. The explanation appears only after a delay, which the
 * tests pass by advancing a fake clock. Answers are then read back from what the fakes recorded,
 * from the snack bar and from the stored preferences.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "features/home/home_prompt_controller.h"
#include "features/home/home_prompt_ports.h"
#include "home_prompt_fakes.h"
#include "support/qstring_printing.h"
#include "ui/snack_bars.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kp;
using kp::test::FakeJoinRequests;
using kp::test::RecordingPermission;

namespace {

// The default address lies in the domain the fixture gives the controller, so its local part is
// shown as a phone number: 905321234567 reads 0532 123 45 67. An address elsewhere is shown as it
// is.
JoinRequest request(const QString &id, const QString &name, TeamRole role = TeamRole::staff,
    const QString &email = QStringLiteral("905321234567@tel.kalvoren.app"))
{
    return JoinRequest { id, name, email, true, QStringLiteral("482913"), role, {} };
}

// The controller is built from the clock, preferences, permission and snack bars, so it is
// declared last: the others are constructed before it and destroyed after it.
struct PromptFixture
{
    PromptFixture()
        : snackBars(clock)
        , controller([this]() -> Preferences & { return prefs; }, clock, permission, snackBars,
              QStringLiteral("tel.kalvoren.app"))
    {
        controller.setJoinRequests(&team);
    }

    // A signed-in business with its dashboard loaded. Only the customer count varies: 0 stands for
    // a business that holds nothing yet, for which no explanation is due.
    HomePromptContext business(int customers) const
    {
        HomePromptContext c;
        c.authenticated = true;
        c.businessId = QStringLiteral("b1");
        c.businessName = QStringLiteral("Yıldız Market");
        c.dashboardLoaded = true;
        c.totalCustomers = customers;
        return c;
    }

    MemoryPreferences prefs;
    FakeClock clock;
    SnackBars snackBars;
    std::shared_ptr<RecordingPermission> permission = std::make_shared<RecordingPermission>();
    FakeJoinRequests team;
    HomePromptController controller;
};

} // namespace

TEST(HomeJoinPrompt, OnlyAnOwnerOrPartnerWithAKnownStandingIsPrompted)
{
    struct Case
    {
        const char *what;
        bool known;
        TeamRole role;
        bool prompted;
    };
    const std::vector<Case> cases {
        { "owner", true, TeamRole::owner, true },
        { "partner", true, TeamRole::admin, true },
        { "staff", true, TeamRole::staff, false },
        { "owner not yet known counts as staff", false, TeamRole::owner, false },
    };
    // A new fixture for every case, as the controller remembers within an opening whom it has
    // already prompted for.
    for (const Case &c : cases) {
        PromptFixture f;
        f.team.known = c.known;
        f.team.teamRole = c.role;
        f.team.requests = { request(QStringLiteral("r1"), QStringLiteral("Ayşe")) };
        // Opening the shell is enough to bring up a request; no rebuild is needed for it.
        f.controller.setShellOpen(true);
        EXPECT_EQ(f.controller.joinPromptShowing(), c.prompted) << c.what;
        EXPECT_EQ(f.controller.joinRequesterName(), c.prompted ? QStringLiteral("Ayşe") : QString())
            << c.what;
    }
}

TEST(HomeJoinPrompt, OwnerSeesRequestsOnceTheStandingIsKnown)
{
    PromptFixture f;
    f.team.known = false;
    f.team.requests = { request(QStringLiteral("r1"), QStringLiteral("Ayşe")) };
    f.controller.setShellOpen(true);
    EXPECT_FALSE(f.controller.joinPromptShowing());
    f.team.known = true;
    // The signal alone makes the controller look again; the shell stays open throughout.
    emit f.team.changed();
    EXPECT_TRUE(f.controller.joinPromptShowing());
}

TEST(HomeJoinPrompt, LaterBringsTheNextAndADecisionReloadsTheTeam)
{
    PromptFixture f;
    f.team.requests = { request(QStringLiteral("r1"), QStringLiteral("Ayşe")),
        request(QStringLiteral("r2"), QStringLiteral("Mehmet")) };
    // Gives the controller the business name quoted in the sentence and the id used to reload the
    // team after a decision.
    f.controller.onShellRebuilt(f.business(0));
    f.controller.setShellOpen(true);
    ASSERT_EQ(f.controller.joinRequesterName(), QStringLiteral("Ayşe"));
    // The sentence leaves out the name and starts with a space, so it can follow
    // joinRequesterName() directly.
    EXPECT_EQ(f.controller.joinSentence(),
        QStringLiteral(" (0532 123 45 67), \"Yıldız Market\" işletmenize personel olarak katılmak "
                       "istiyor."));

    // Postponing sets r1 aside for this opening only and moves on to r2 without telling the team
    // anything.
    f.controller.postponeJoinRequest();
    EXPECT_TRUE(f.team.decisions.empty()) << "later decides nothing";
    ASSERT_TRUE(f.controller.joinPromptShowing());
    EXPECT_EQ(f.controller.joinRequesterName(), QStringLiteral("Mehmet"));

    f.controller.approveJoinRequest();
    ASSERT_EQ(f.team.decisions.size(), 1u);
    // The pair holds the request id and whether it was approved.
    EXPECT_EQ(f.team.decisions[0], std::make_pair(QStringLiteral("r2"), true));
    EXPECT_EQ(f.team.loads, QStringList { QStringLiteral("b1") });
    EXPECT_EQ(f.snackBars.message(), QStringLiteral("Mehmet ekibe katıldı"));
    EXPECT_EQ(f.snackBars.kind(), SnackBars::Success);
    EXPECT_FALSE(f.controller.joinPromptShowing()) << "both were prompted in this opening";

    // A new opening of the shell brings the undecided request up again.
    f.controller.setShellOpen(false);
    // Closing and reopening clears the list of those already prompted; r1 was only postponed, so
    // it returns.
    f.controller.setShellOpen(true);
    EXPECT_EQ(f.controller.joinRequesterName(), QStringLiteral("Ayşe"));
}

TEST(HomeJoinPrompt, FailedRejectionShowsTheMessageAndIsNotPromptedAgain)
{
    PromptFixture f;
    f.team.requests = { request(QStringLiteral("r1"), QStringLiteral("Ayşe"), TeamRole::admin,
        QStringLiteral("ayse@ornek.com")) };
    // Every decision now fails with this message, which has to reach the user unchanged.
    f.team.failure = AppFailure(QStringLiteral("İstek bulunamadı"));
    f.controller.onShellRebuilt(f.business(0));
    f.controller.setShellOpen(true);
    EXPECT_TRUE(f.controller.joinSentence().startsWith(QStringLiteral(" (ayse@ornek.com)")));
    // The second sentence, about financial data, belongs to the partner role asked for here.
    EXPECT_EQ(f.controller.joinNote(),
        QStringLiteral("Personelinizin ekranındaki kodla aynı olduğunu kontrol edin. Ortak rolü "
                       "mali verilere de erişir."));

    f.controller.rejectJoinRequest();
    // The fake records the attempt even though it fails; false in the pair marks a rejection.
    ASSERT_EQ(f.team.decisions.size(), 1u);
    EXPECT_FALSE(f.team.decisions[0].second);
    EXPECT_EQ(f.snackBars.message(), QStringLiteral("İstek bulunamadı"));
    EXPECT_EQ(f.snackBars.kind(), SnackBars::Error);
    // The team is reloaded after a failure too, as it is after a success.
    EXPECT_EQ(f.team.loads, QStringList { QStringLiteral("b1") });
    EXPECT_FALSE(f.controller.joinPromptShowing()) << "still pending, but not again this opening";
}

TEST(HomeNotificationExplanation, WaitsForASignedInBusinessThatHoldsSomething)
{
    PromptFixture f;
    f.controller.setShellOpen(true);
    // Each of the two rebuilds misses one condition: the first has 3 customers but nobody signed
    // in, the second is signed in but has no customers. Neither may start the delay, so ten
    // seconds later nothing is scheduled.
    HomePromptContext signedOut = f.business(3);
    signedOut.authenticated = false;
    f.controller.onShellRebuilt(signedOut);
    f.controller.onShellRebuilt(f.business(0));
    f.clock.advance(10'000);
    EXPECT_FALSE(f.controller.explanationScheduled());
    EXPECT_FALSE(f.controller.explanationVisible());

    f.controller.onShellRebuilt(f.business(1));
    f.clock.advance(0);
    // Stops one millisecond short of the delay, so the next step of 1 pins the exact moment the
    // explanation appears.
    f.clock.advance(HomePromptController::kExplanationDelayMs - 1);
    EXPECT_FALSE(f.controller.explanationVisible());
    f.clock.advance(1);
    ASSERT_TRUE(f.controller.explanationVisible());

    f.controller.answerExplanation(false);
    // A "no" also uses up the single showing, and the platform is never asked.
    EXPECT_TRUE(f.prefs.value(HomePromptController::kExplanationShownKey).toBool());
    EXPECT_TRUE(f.permission->sources.isEmpty());

    // Shown once per install: a new opening does not bring it back.
    f.controller.setShellOpen(false);
    f.controller.setShellOpen(true);
    f.controller.onShellRebuilt(f.business(1));
    f.clock.advance(10'000);
    EXPECT_FALSE(f.controller.explanationVisible());
}

TEST(HomeNotificationExplanation, YesAsksThePlatformAndRefreshesPushOnlyWhenGranted)
{
    // The platform is asked once in both rounds, with the same source name; the push refresh
    // follows only its "yes".
    for (bool grants : { false, true }) {
        PromptFixture f;
        f.permission->grantOnRequest = grants;
        f.controller.setShellOpen(true);
        f.controller.onShellRebuilt(f.business(2));
        f.clock.advance(HomePromptController::kExplanationDelayMs);
        ASSERT_TRUE(f.controller.explanationVisible());
        f.controller.answerExplanation(true);
        EXPECT_EQ(f.permission->sources, QStringList { QStringLiteral("ana_sayfa_aciklamasi") });
        EXPECT_EQ(f.permission->refreshes, grants ? 1 : 0);
    }
    // The desktop implementation has no permission to give: it reports none and refuses a request.
    DesktopNotificationPermission desktop;
    EXPECT_FALSE(desktop.permissionGranted());
    EXPECT_FALSE(desktop.requestNotificationPermission(QStringLiteral("ana_sayfa_aciklamasi")));
}

TEST(HomeNotificationExplanation, GrantedPermissionOrACoveredShellShowsNothing)
{
    PromptFixture granted;
    granted.permission->granted = true;
    granted.controller.setShellOpen(true);
    granted.controller.onShellRebuilt(granted.business(1));
    granted.clock.advance(10'000);
    EXPECT_FALSE(granted.controller.explanationVisible());
    // A permission that is already there settles the matter for good: the flag is stored although
    // nothing was shown.
    EXPECT_TRUE(granted.prefs.value(HomePromptController::kExplanationShownKey).toBool());

    PromptFixture covered;
    covered.controller.setShellOpen(true);
    covered.controller.onShellRebuilt(covered.business(1));
    // Covered after the rebuild but before the delay has passed, so the check has to be made when
    // the time comes and not only when scheduling.
    covered.controller.setShellCovered(true);
    covered.clock.advance(10'000);
    EXPECT_FALSE(covered.controller.explanationVisible());
    EXPECT_FALSE(covered.controller.explanationScheduled()) << "a later rebuild tries again";
    covered.controller.setShellCovered(false);
    // The covered attempt was dropped without using up the showing, so a rebuild after uncovering
    // starts a new delay and the explanation appears.
    covered.controller.onShellRebuilt(covered.business(1));
    covered.clock.advance(10'000);
    EXPECT_TRUE(covered.controller.explanationVisible());
}
