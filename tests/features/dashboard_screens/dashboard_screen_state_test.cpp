// The dashboard screen's timing and who-sees-what rules without a window: one reload per
// business after the frame, its order of steps, the context it hands the figures, the staff
// card, the routes it opens and what their return reloads, pull-to-refresh, the ready message.

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/dashboard_screen_state.h"
#include "features/home/home_features_provider.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/recording_analytics.h"
#include "support/settle.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// Records what the screen asks of the figures, in order ("load b1", "sync b1",
/// "syncAndRefresh b1", ...). A load or sync may be held until the test lets it go.
class RecordingPort : public DashboardScreenPort
{
public:
    // The call is logged before the wait, so a test sees it while the load is still held. The id
    // is taken by value because a coroutine may run on after its caller's string has gone.
    QCoro::Task<void> load(QString businessId) override
    {
        calls << QStringLiteral("load ") + businessId;
        co_await held();
    }
    QCoro::Task<void> syncAndRefresh(QString businessId) override
    {
        calls << QStringLiteral("syncAndRefresh ") + businessId;
        co_await held();
    }
    // Logged apart from syncAndRefresh because a plain sync does not count as a read of the
    // figures.
    QCoro::Task<void> sync(QString businessId) override
    {
        calls << QStringLiteral("sync ") + businessId;
        co_await held();
    }
    // One entry holds the whole context, for example "context b1 retail unknown staff", so a
    // single comparison checks business, mode, knowledge of the role and role together.
    void updateContext(
        const QString &businessId, bool wholesale, bool roleKnown, const Yetkiler &rights) override
    {
        calls << QStringLiteral("context %1 %2 %3 %4")
                     .arg(businessId,
                         wholesale ? QStringLiteral("wholesale") : QStringLiteral("retail"),
                         roleKnown ? QStringLiteral("known") : QStringLiteral("unknown"),
                         teamRoleKey(rights.role));
    }
    void refreshTasks(const QString &businessId) override
    {
        calls << QStringLiteral("tasks ") + businessId;
    }
    // This never waits on hold. It answers with whatever the staff field contains at the time of
    // the call, so a test can change the field between two reads.
    QCoro::Task<StaffTodaySummary> loadStaffToday(
        QString businessId, bool wholesale, QString userId) override
    {
        calls << QStringLiteral("staff %1 %2 %3")
                     .arg(businessId,
                         wholesale ? QStringLiteral("wholesale") : QStringLiteral("retail"),
                         userId);
        co_return staff;
    }

    /// Calls of one kind ("load", "sync", "context", ...).
    QStringList callsOf(const QString &kind) const
    {
        QStringList out;
        // The added space keeps the kinds apart: "sync " matches "sync b1" but not "syncAndRefresh
        // b1".
        for (const QString &c : calls)
            if (c.startsWith(kind + u' '))
                out << c;
        return out;
    }
    /// The reads of the figures asked for: each load, and each sync followed by its load.
    int figureReads() const
    {
        // A log of "load b1" and "sync b1" gives 1, since the plain sync is left out. The cast is
        // there because Qt's list sizes are wider than int.
        return int(callsOf(QStringLiteral("load")).size()
            + callsOf(QStringLiteral("syncAndRefresh")).size());
    }
    /// Lets every held step go on.
    void release() { hold = false; }

    // All calls share one log, so their order can be compared across kinds. Tests clear it after
    // the start to look at later calls alone.
    QStringList calls;
    // The default answer fills all three lines of the staff card, the first with the 2 records and
    // the last with the cash handover still to be done.
    StaffTodaySummary staff { 2, 5, KasaTeslimDurumu::yapilmadi };
    bool hold = false;
    /// Loads and syncs that have finished.
    int resumed = 0;

private:
    // With hold off this passes straight through and still counts. With hold on it looks again
    // every 2 ms and leaves the event loop free meanwhile. It uses the port after each pause, so
    // the port must outlive it; the fixture's shared pointer sees to that even when the screen is
    // destroyed first.
    QCoro::Task<void> held()
    {
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        ++resumed;
    }
};

using kp::test::RecordingAnalytics;

class DashboardScreenStateTest : public ::testing::Test
{
protected:
    // The session has its business, name and user before a screen exists. The mode is not set
    // here, and the tests start out in retail. The message bar is one shared instance, so a
    // message left by an earlier test is dismissed.
    DashboardScreenStateTest()
    {
        analytics.init(&recorder, nullptr);
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessName(QStringLiteral("Yıldız Market"));
        session.setSignedInUserId(QStringLiteral("u1"));
        SnackBars::instance().dismiss();
    }

    // The state comes back with its first reload still waiting, since no events run in here. It
    // works on the fixture's own members, so it must not outlive the test. Calling standAs before
    // or after this decides whether the role is known at the first reload.
    std::unique_ptr<DashboardScreenState> makeState()
    {
        auto state = std::make_unique<DashboardScreenState>(port, team, features, prefs, analytics);
        state->setSession(&session);
        return state;
    }
    // Both b1 and b2 get the standing in the repository, but only the session's current business
    // is loaded into the team service. The session must therefore have its business before this
    // call.
    void standAs(TeamRole role)
    {
        repository->standings[QStringLiteral("b1")] = Yetkiler { role, false, false };
        repository->standings[QStringLiteral("b2")] = Yetkiler { role, false, false };
        test::awaitTask(team.load(session.businessId()));
    }
    // A fixed number of rounds is enough for steps that end by themselves. Work that hangs on the
    // port's timer is awaited with settleUntil instead.
    void settle() { test::settleRounds(20); }

    std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
    std::shared_ptr<test::FixedTeamRepository> repository
        = std::make_shared<test::FixedTeamRepository>();
    test::FakeRestBackend backend;
    // The return type is spelled out because a lambda would otherwise return the backend by value
    // and not by reference.
    TeamService team { repository, [this]() -> BackendClient & { return backend; } };
    MemoryPreferences prefs;
    RecordingAnalytics recorder;
    AnalyticsService analytics;
    // This takes the addresses of prefs and analytics, so both are declared above it: members are
    // built in order of declaration and destroyed in reverse.
    HomeFeaturesProvider features { &prefs, [this]() -> BackendClient & { return backend; },
        &analytics };
    LedgerScreenSession session { nullptr };
};

} // namespace

// The start reads the figures once: the sync that follows the local figures reloads only
// through what it writes.
TEST_F(DashboardScreenStateTest, TheFirstFrameReadsTheBusinessOnceThenSyncsIt)
{
    standAs(TeamRole::owner);
    auto state = makeState();
    // No events have run yet, so an entry here would mean that the screen loads while it is being
    // set up and not after the frame.
    EXPECT_TRUE(port->callsOf(QStringLiteral("load")).isEmpty()) << "nothing before the frame";
    settle();
    EXPECT_EQ(port->callsOf(QStringLiteral("load")), QStringList { "load b1" });
    EXPECT_EQ(port->callsOf(QStringLiteral("sync")), QStringList { "sync b1" });
    EXPECT_EQ(port->figureReads(), 1);
    // Both entries are known to exist from the checks above, so neither index can be -1 and the
    // comparison really is about order.
    EXPECT_LT(port->calls.indexOf("load b1"), port->calls.indexOf("sync b1"))
        << "the local figures come first";
    EXPECT_EQ(state->lastLoadedBusinessId(), QStringLiteral("b1"));
    EXPECT_TRUE(port->callsOf(QStringLiteral("staff")).isEmpty()) << "an owner has no staff card";
    EXPECT_FALSE(state->staffCardShown());
}

TEST_F(DashboardScreenStateTest, TwoSwitchesInOneFrameReloadOnceForTheLastBusiness)
{
    standAs(TeamRole::owner);
    auto state = makeState();
    settle();
    port->calls.clear();

    // No events run between the two changes, so they fall into one frame. The reload takes the
    // business that is current when it runs, which is why b2 never reaches the log.
    session.setBusinessId(QStringLiteral("b2"));
    session.setBusinessId(QStringLiteral("b3"));
    EXPECT_TRUE(state->reloadScheduled());
    settle();
    EXPECT_EQ(port->callsOf(QStringLiteral("load")), QStringList { "load b3" });
    EXPECT_EQ(port->callsOf(QStringLiteral("sync")), QStringList { "sync b3" });
    EXPECT_EQ(port->figureReads(), 1) << "a business change reads its figures once";

    port->calls.clear();
    // A new name changes the session but not its business, so it must not lead to another read.
    session.setBusinessName(QStringLiteral("Yeni Ad"));
    settle();
    EXPECT_TRUE(port->callsOf(QStringLiteral("load")).isEmpty())
        << "a rebuild with the same business never reloads";
}

TEST_F(DashboardScreenStateTest, AReloadStopsWhenTheScreenGoes)
{
    standAs(TeamRole::owner);
    // The hold is set before the screen exists, so that its very first load is caught halfway.
    port->hold = true;
    auto state = makeState();
    settle();
    ASSERT_EQ(port->callsOf(QStringLiteral("load")), QStringList { "load b1" });
    // The screen is destroyed while its load is still waiting. The steps after that load must then
    // not run.
    state.reset();
    port->release();
    // The load has to finish first. Without this wait an empty list of syncs could simply mean
    // that the load was still held.
    ASSERT_TRUE(test::settleUntil([&] { return port->resumed == 1; }));
    settle();
    EXPECT_TRUE(port->callsOf(QStringLiteral("sync")).isEmpty())
        << "no sync after the screen has closed";
}

TEST_F(DashboardScreenStateTest, TheContextFollowsTheModeAndTheStanding)
{
    auto state = makeState();
    settle();
    // No standing was loaded in this test, so the role is unknown and is handed over as staff.
    // value(0) gives an empty text when nothing was logged, so a missing call fails the comparison
    // without reading past the end.
    EXPECT_EQ(port->callsOf(QStringLiteral("context")).value(0),
        QStringLiteral("context b1 retail unknown staff"))
        << "an unknown standing counts as staff";
    EXPECT_FALSE(state->canSeeMoney());

    port->calls.clear();
    // The standing and the mode change before the next settle, and one entry with both is
    // expected. A context per change would give two entries, the first of them still retail.
    standAs(TeamRole::admin);
    session.setWholesale(true);
    settle();
    EXPECT_EQ(port->callsOf(QStringLiteral("context")),
        QStringList { "context b1 wholesale known admin" })
        << "changes within one frame hand one context over";
    EXPECT_TRUE(state->canSeeMoney());
    EXPECT_TRUE(state->wholesale());
}

TEST_F(DashboardScreenStateTest, AStaffMemberGetsTheDayCardAndNoMoney)
{
    session.setWholesale(true);
    standAs(TeamRole::staff);
    auto state = makeState();
    // The spy is connected before events run, so it also catches the first filling of the card.
    QSignalSpy staffChanged(state.get(), &DashboardScreenState::staffTodayChanged);
    settle();
    EXPECT_FALSE(state->canSeeMoney());
    EXPECT_TRUE(state->roleKnown());
    EXPECT_TRUE(port->callsOf(QStringLiteral("staff")).contains("staff b1 wholesale u1"));
    ASSERT_TRUE(state->staffCardShown());
    // This has to hold before rows 0 and 2 are read.
    ASSERT_EQ(state->staffLines()->count(), 3);
    EXPECT_EQ(state->staffLines()->row(0).text, QStringLiteral("2 kayıt girdin"));
    EXPECT_EQ(state->staffLines()->row(2).text, QStringLiteral("Kasa teslimini yap"));
    EXPECT_TRUE(state->staffEmptyText().isEmpty());
    EXPECT_GE(staffChanged.count(), 1);

    // No records, no second figure and an unknown handover: each part loses its line, so three
    // lines become none and the empty text takes their place. Changing the answer does nothing
    // until the screen asks again.
    port->staff = { 0, std::nullopt, KasaTeslimDurumu::bilinmiyor };
    state->pushAndRefreshStaffToday(QStringLiteral("/orders/cash-handover"));
    settle();
    EXPECT_EQ(state->staffLines()->count(), 3) << "nothing is reloaded while the page is open";
    // The return from the page is what reads the card again. The route must be the one that was
    // opened.
    state->pageClosed(QStringLiteral("/orders/cash-handover"));
    settle();
    EXPECT_EQ(state->staffLines()->count(), 0);
    EXPECT_EQ(state->staffEmptyText(), QStringLiteral("Bugün bekleyen iş görünmüyor."));
}

TEST_F(DashboardScreenStateTest, WithoutAKnownStaffStandingOrAUserThereIsNoStaffCard)
{
    // Unknown standing: counts as staff for money, but the card needs a known membership.
    auto unknown = makeState();
    settle();
    EXPECT_TRUE(port->callsOf(QStringLiteral("staff")).isEmpty());
    EXPECT_FALSE(unknown->staffCardShown());
    // The first screen is dropped so that it cannot react to the changes below and add its own
    // calls to the shared log.
    unknown.reset();

    session.setSignedInUserId(QString());
    // The standing is now known to be staff, so the missing user is the only thing left that can
    // keep the card away.
    standAs(TeamRole::staff);
    auto noUser = makeState();
    settle();
    EXPECT_TRUE(port->callsOf(QStringLiteral("staff")).isEmpty());
    EXPECT_FALSE(noUser->staffCardShown());
}

TEST_F(DashboardScreenStateTest, AStandingThatArrivesAfterTheReloadStillFillsTheStaffCard)
{
    auto state = makeState();
    settle();
    ASSERT_FALSE(state->staffCardShown());
    // Only the standing changes here, not the business, so the card has to be filled without a new
    // reload of the figures being asked for.
    standAs(TeamRole::staff);
    settle();
    EXPECT_TRUE(state->staffCardShown());
}

TEST_F(DashboardScreenStateTest, ATaskOrStepRebuildsTheTasksWhenItsPageCloses)
{
    standAs(TeamRole::owner);
    auto state = makeState();
    settle();
    port->calls.clear();
    QSignalSpy navigated(state.get(), &ScreenStateBase::navigate);

    // One call does two things: it asks for the route and sends an event with the step's key. The
    // rebuild of the tasks waits for the page to close.
    state->openChecklistStep(QStringLiteral("ilkMusteri"), QStringLiteral("/customers/add"));
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated[0][0].toString(), QStringLiteral("/customers/add"));
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].first, QStringLiteral("baslangic_adimi_tiklandi"));
    EXPECT_EQ(recorder.events[0].second,
        (QVariantMap { { QStringLiteral("adim"), QStringLiteral("ilkMusteri") } }));
    EXPECT_TRUE(port->callsOf(QStringLiteral("tasks")).isEmpty());

    // This page was not opened as a task or step, so its closing is ignored and the step's page is
    // still awaited.
    state->pageClosed(QStringLiteral("/settings"));
    EXPECT_TRUE(port->callsOf(QStringLiteral("tasks")).isEmpty()) << "not a task's page";
    state->pageClosed(QStringLiteral("/customers/add"));
    EXPECT_EQ(port->callsOf(QStringLiteral("tasks")), QStringList { "tasks b1" });

    state->openTaskRoute(QStringLiteral("/stock"));
    state->pageClosed(QStringLiteral("/stock"));
    // The first closing used up the awaited route, so the second does nothing. The log was not
    // cleared in between: one rebuild for the customer page and one for the stock page make 2.
    state->pageClosed(QStringLiteral("/stock"));
    EXPECT_EQ(port->callsOf(QStringLiteral("tasks")).size(), 2) << "one rebuild per return";
}

TEST_F(DashboardScreenStateTest, PullToRefreshSyncsTheCurrentBusinessAndEndsWithIt)
{
    standAs(TeamRole::owner);
    auto state = makeState();
    settle();
    port->calls.clear();
    // Without the hold the refresh could be over before the test sees it running.
    port->hold = true;
    state->pullToRefresh();
    settle();
    EXPECT_TRUE(state->refreshing());
    state->pullToRefresh();
    settle();
    EXPECT_EQ(port->callsOf(QStringLiteral("syncAndRefresh")), QStringList { "syncAndRefresh b1" })
        << "a pull syncs and reads again; a second pull while one runs starts nothing";
    EXPECT_EQ(port->figureReads(), 1);
    port->release();
    // The flag falls only when the port's work has ended, so it is awaited and not read at once.
    EXPECT_TRUE(test::settleUntil([&] { return !state->refreshing(); }));

    // The log is cleared after the change and must still be empty after settling, so neither the
    // pull nor the loss of the business may call the port.
    session.setBusinessId(QString());
    port->calls.clear();
    state->pullToRefresh();
    settle();
    EXPECT_TRUE(port->calls.isEmpty()) << "no business, nothing to sync";
    EXPECT_FALSE(state->refreshing());
}

TEST_F(DashboardScreenStateTest, TheReadyMessageShowsOnceAfterTheCardWasShownAndBuilt)
{
    // The message is due only when the card was shown before, the message was not, the checklist
    // is known and the card is no longer visible. The second case meets all four conditions; each
    // of the others breaks one.
    struct Case
    {
        const char *name;
        bool cardShownBefore;
        bool readyShownBefore;
        bool checklistKnown;
        bool checklistVisible;
        bool shows;
    };
    const Case cases[] = {
        { "card never shown", false, false, true, false, false },
        { "card was shown, now gone", true, false, true, false, true },
        { "already shown once", true, true, true, false, false },
        { "card still visible", true, false, true, true, false },
        { "checklist not built yet", true, false, false, false, false },
    };
    for (const Case &c : cases) {
        // Each case has its own preferences, so the mark that one case writes cannot decide the
        // next.
        MemoryPreferences fresh;
        if (c.cardShownBefore)
            fresh.setValue(DashboardScreenState::kChecklistShownKey, true);
        if (c.readyShownBefore)
            fresh.setValue(DashboardScreenState::kReadyShownKey, true);
        // The message of the second case would otherwise still be on the bar and be taken for one
        // of the third.
        SnackBars::instance().dismiss();
        DashboardScreenState state(port, team, features, fresh, analytics);
        state.setSession(&session);
        // The visibility is set before the checklist is known, because the decision falls once it
        // is known. A screen counts the card as not visible until told, so in the other order the
        // fourth case would show the message too early.
        state.setChecklistVisible(c.checklistVisible);
        state.setChecklistKnown(c.checklistKnown);
        // The text is compared as well as the visibility, because the bar is shared and could be
        // showing something else.
        const bool shown = SnackBars::instance().isVisible()
            && SnackBars::instance().message() == QStringLiteral("Kalvoren Plus kullanıma hazır.");
        EXPECT_EQ(shown, c.shows) << c.name;
        // The mark is stored exactly when the message was shown now or earlier. The first, fourth
        // and fifth cases must leave it unset, so that the message can still come on a later
        // screen.
        EXPECT_EQ(fresh.value(DashboardScreenState::kReadyShownKey).toBool(),
            c.shows || c.readyShownBefore)
            << c.name;
    }
}

TEST_F(DashboardScreenStateTest, TheReadyMessageIsConsideredOncePerScreen)
{
    prefs.setValue(DashboardScreenState::kChecklistShownKey, true);
    auto state = makeState();
    state->setChecklistKnown(true);
    ASSERT_TRUE(SnackBars::instance().isVisible());
    SnackBars::instance().dismiss();
    // With the stored mark gone, all the stored conditions for the message hold again. Only what
    // this screen remembers can keep it from showing twice.
    prefs.remove(DashboardScreenState::kReadyShownKey);
    state->setChecklistVisible(true);
    state->setChecklistVisible(false);
    EXPECT_FALSE(SnackBars::instance().isVisible()) << "this screen has decided already";
}

TEST_F(DashboardScreenStateTest, HeaderAndNoticeTextsFollowTheBusinessCountsAndLanguage)
{
    auto state = makeState();
    EXPECT_EQ(state->greeting(), QStringLiteral("Hoş geldin, Yıldız Market"));
    // An empty name falls back to a general word, so the greeting never ends after the comma.
    session.setBusinessName(QString());
    EXPECT_EQ(state->greeting(), QStringLiteral("Hoş geldin, Kullanıcı"));
    session.setBusinessName(QStringLiteral("Yıldız Market"));

    EXPECT_EQ(state->notificationBadge(), 0);
    EXPECT_TRUE(state->lowStockNotice().isEmpty());
    EXPECT_TRUE(state->debtorNotice().isEmpty());
    QSignalSpy notices(state.get(), &DashboardScreenState::noticesChanged);
    state->setLowStockCount(10);
    state->setDebtorCount(4);
    // Each setter reports its own change, which makes two signals for two counts.
    EXPECT_EQ(notices.count(), 2);
    // The badge counts the notices that are not empty: 10 products and 4 debtors give 2, not 14.
    EXPECT_EQ(state->notificationBadge(), 2);
    EXPECT_EQ(state->lowStockNotice(), QStringLiteral("10 ürünün stoğu azaldı"));
    EXPECT_EQ(state->debtorNotice(), QStringLiteral("4 müşterinin borcu var"));

    QSignalSpy greeting(state.get(), &DashboardScreenState::greetingChanged);
    // The service is switched first because the texts are made in its language. The state then
    // announces the change, so whoever reads the greeting on that signal already gets the English
    // one.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    state->setLanguage(QStringLiteral("en"));
    EXPECT_EQ(greeting.count(), 1) << "a language switch re-reads the texts made here";
    EXPECT_EQ(state->greeting(), QStringLiteral("Welcome, Yıldız Market"));
    EXPECT_EQ(state->lowStockNotice(), QStringLiteral("10 products are running low"));
    // The service is shared by all tests in the process, and the others here expect Turkish texts.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST_F(DashboardScreenStateTest, QuickActionsFollowTheModeAndTheChosenFeatures)
{
    standAs(TeamRole::owner);
    auto state = makeState();
    // The rows are read again on each call, so the same helper shows the state after every change
    // below.
    auto routes = [&] {
        QStringList out;
        for (const NavTileRow &row : state->quickActions()->rows())
            out << row.route;
        return out;
    };
    EXPECT_TRUE(routes().contains(QStringLiteral("/transactions/quick")))
        << "a retail shop writes credit and takes payments in one click";
    EXPECT_FALSE(routes().contains(QStringLiteral("/orders/form")));

    // There is no settle before the checks, so the tiles must follow the mode at once and not on
    // the next frame.
    session.setWholesale(true);
    EXPECT_TRUE(routes().contains(QStringLiteral("/orders/form")));
    EXPECT_FALSE(routes().contains(QStringLiteral("/transactions/quick")));

    // The mode goes back to retail so that the missing quick entry can be put down to the chosen
    // features alone.
    session.setWholesale(false);
    // Only stock is chosen for b1. The task is awaited, so the choice is stored before the tiles
    // are read.
    test::awaitTask(features.saveChosen(QStringLiteral("b1"), { AppFeaturePreference::stock },
        std::nullopt, QStringLiteral("manual")));
    EXPECT_FALSE(routes().contains(QStringLiteral("/transactions/quick")))
        << "a shop that switched credit off is not offered it";
    EXPECT_FALSE(routes().isEmpty());
    for (const QString &route : routes())
        EXPECT_FALSE(route.isEmpty()) << "a tile that opens nothing is left out";

    session.setBusinessId(QString());
    EXPECT_EQ(state->quickActions()->count(), 0) << "no business, no actions";
}
