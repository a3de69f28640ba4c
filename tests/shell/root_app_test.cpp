/*
 * Drives the root of the app through start, sign-in, sign-out, background and return, and checks
 * what reaches the router, the state holders and the hooks. The fixture installs holders over its
 * own backend, ledger and clock before the root is built. A test then emits auth events or window
 * states, the root queues its reaction as frame work, and nextFrame() runs that queue and settles
 * the ledger. Preferences and state holders are shared by the whole process, so they are set up
 * before a test and cleared after it. Two plain tests check the start route and the holder
 * registry without a root.
 */
#include "backend_client/backend_client.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_fixture.h"
#include "features/business/team_repository.h"
#include "features/business/team_service.h"
#include "features/field/member_location_sharing.h"
#include "features/reports/reports_provider.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "shell/pending_state_holder.h"
#include "shell/root_app.h"
#include "shell/routes/permissions.h"
#include "shell/routes/router.h"
#include "shell/settings_provider.h"
#include "ui/theme_provider.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "async_test_support.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace kp;
using Auth = AuthController::Status;
using Biz = BusinessService::Status;

namespace {

/// A phone that may share its position and gives one whenever asked.
class SharingPhone : public PositionSource
{
public:
    // No desktop, service on and permission already held: with these answers nothing stands
    // between a request and a position.
    bool isDesktop() const override { return false; }
    bool serviceEnabled() const override { return true; }
    Permission permission() const override { return Permission::whileInUse; }
    QCoro::Task<Permission> requestPermission() override { co_return Permission::whileInUse; }
    QCoro::Task<std::optional<PositionFix>> currentPosition() override
    {
        // The same fix on each call, and the coroutine suspends on nothing, so a test need not
        // wait for the position itself.
        co_return PositionFix { { 37.87, 32.49 }, 5, 0 };
    }
    std::optional<int> batteryPercent() const override { return std::nullopt; }
};

// A root over a world of the test's own, with frames stepped by hand. Hooks and factories have to
// be in place before startRoot().
class RootAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new store for each test, in place before a holder of this test is created and can read
        // it.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        // A holder is created on its first lookup and then kept. The old ones therefore go first,
        // and the factories are set before anything is looked up; a factory set later would not
        // change an existing holder.
        StateHolders::instance().reset();
        useHoldersOfThisWorld();
        // The tests build on this row: when owner-1 signs in, b-1 becomes the current business and
        // the role is owner.
        kp::test::addBusinessRow(world.ledger, QStringLiteral("b-1"), QStringLiteral("owner-1"),
            QStringLiteral("market"), QStringLiteral("Bakkal"));
        // Starting from the defaults, a test replaces just the hooks it watches. It has to do so
        // before startRoot(), which hands them to the root.
        hooks = defaultRootHooks();
        hooks.scheduleCollectionReminder
            = [this](QString id, QString currency) -> QCoro::Task<void> {
            // One entry per run of the hook, so the list shows both the values and how often it
            // ran.
            businessChanges << id + QLatin1Char('/') + currency;
            co_return;
        };
        // A fixed answer keeps the tests independent of the light or dark setting of the machine
        // they run on.
        hooks.platformBrightness = [] { return Brightness::Light; };
        hooks.loadAppLock = []() -> QCoro::Task<void> { co_return; };
    }
    void TearDown() override
    {
        // The root goes first, since it was built over the holders and the router. Resetting an
        // empty pointer does nothing, so a test that already destroyed its root ends the same way.
        // The preferences are taken away last, after the holders that may read them.
        root.reset();
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }

    /// The sign-in, business and team holders over this test's ledger and backend.
    void useHoldersOfThisWorld()
    {
        StateHolders &h = StateHolders::instance();
        // The factories capture the fixture and give the holders references into its world. Such
        // holders must not outlive the fixture, which is why TearDown() resets the registry while
        // the members still exist.
        h.setFactory(QStringLiteral("AuthController"), [this](StateHolders &) {
            AuthController::Collaborators c;
            c.backend = [this]() -> BackendClient & { return world.backend; };
            c.guestMode = [this]() -> GuestModeService & { return guest; };
            c.clock = &world.clock;
            // An account whose address ends in this domain counts as opened by phone;
            // PhoneVerificationHoldsEverythingBack signs in with such an address.
            c.phoneSignupDomain = QStringLiteral("tel.test");
            return new AuthController(c);
        });
        h.setFactory(QStringLiteral("BusinessService"), [this](StateHolders &) {
            return new BusinessService(kp::test::testCollaborators(
                world.ledger, world.backend, world.selection, world.sync, world.clock, world.ids));
        });
        h.setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            // Handed to both the repository and the service, so the two work with the same
            // backend.
            auto backend = [this]() -> BackendClient & { return world.backend; };
            return new TeamService(
                std::make_shared<LocalTeamRepository>(world.ledger.handle(), backend), backend);
        });
    }

    void startRoot()
    {
        // The scheduler given to the root just stores the work. Nothing queued here runs until the
        // test calls nextFrame(), which lets a test look at the state between two frames.
        root = std::make_unique<RootApp>(
            StateHolders::instance(), router, hooks,
            [this](std::function<void()> w) { frameQueue.push_back(std::move(w)); }, nullptr);
        root->start();
    }
    /// Runs what the last frames queued, and what that queued in turn.
    void nextFrame()
    {
        // The limit of four rounds keeps work that queues itself again from hanging the test. What
        // the fourth round queues waits for the next call.
        for (int round = 0; round < 4 && !frameQueue.empty(); ++round) {
            // The queue is taken over before it runs, because the work may push to frameQueue and
            // would otherwise change the vector being walked. New work lands in the next round. A
            // moved-from vector has no guaranteed content, hence the clear().
            auto work = std::move(frameQueue);
            frameQueue.clear();
            for (auto &w : work)
                w();
            // Settling inside the loop lets frame work queued by ledger results run in the next
            // round of the same call. With an empty queue the body does not run, so nothing is
            // settled either.
            world.ledger.settle();
        }
    }
    /// The backend reports a signed-in user.
    void signIn(const QString &userId, const QString &email = {})
    {
        // The session, with its address, is complete before the event goes out, so whoever reacts
        // to the event reads the final values.
        world.backend.signIn(userId);
        if (!email.isEmpty())
            world.backend.session->email = email;
        world.backend.emitAuth(AuthEvent::signedIn);
    }
    /// The user signs out (an expected end of the session).
    void signOut()
    {
        // The mark has to surround the event. The same backend calls without it are taken for a
        // lost session and end on the login page with a message, as
        // ExpiredSessionLandsOnLoginAloneWithTheMessage shows.
        auth().setSigningOut(true);
        world.backend.signOut();
        world.backend.emitAuth(AuthEvent::signedOut);
        auth().setSigningOut(false);
    }
    // A lookup creates the holder if it does not exist yet, so calling one of these three
    // accessors can itself add to createdOrder().
    AuthController &auth() { return StateHolders::instance().get<AuthController>(); }
    BusinessService &business() { return StateHolders::instance().get<BusinessService>(); }
    TeamService &team() { return StateHolders::instance().get<TeamService>(); }

    // Declared first because guest is built from it. Members are destroyed in reverse order, so
    // the root, router and guest go before the world.
    kp::test::BusinessWorld world;
    GuestModeService guest { world.secureStore, world.ledger.handle(), world.clock, world.ids };
    Router router { nullptr };
    RootHooks hooks;
    std::vector<std::function<void()>> frameQueue;
    QStringList businessChanges;
    std::unique_ptr<RootApp> root;
};

} // namespace

// The first row differs from the /home row just in its first flag, which proves that this flag
// outranks a signed-in user with a loaded business.
TEST(InitialRoute, FirstMatchWins)
{
    struct Case
    {
        StartState state;
        const char *route;
    };
    // For a signed-in user the business status decides. Initial and Loading wait on the splash.
    // Loaded goes to /home with the fourth flag, to /business-setup with the fifth and to
    // /business-selection with neither. Error with the fifth flag also leads to the setup, so a
    // failed load does not leave the user on the splash.
    const Case cases[] = {
        { { true, Auth::Authenticated, Biz::Loaded, true, false }, "/reset-password" },
        { { false, Auth::Initial }, "/splash" },
        { { false, Auth::Loading }, "/splash" },
        { { false, Auth::Authenticated, Biz::Initial }, "/splash" },
        { { false, Auth::Authenticated, Biz::Loading }, "/splash" },
        { { false, Auth::Authenticated, Biz::Loaded, true, false }, "/home" },
        { { false, Auth::Authenticated, Biz::Loaded, false, true }, "/business-setup" },
        { { false, Auth::Authenticated, Biz::Error, false, true }, "/business-setup" },
        { { false, Auth::Authenticated, Biz::Loaded, false, false }, "/business-selection" },
        { { false, Auth::EmailNotVerified }, "/email-verification" },
        { { false, Auth::Unauthenticated }, "/" },
        { { false, Auth::Error }, "/" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(initialRouteFor(c.state), QString::fromLatin1(c.route));
}

TEST_F(RootAppTest, ColdStartOpensTheSplashAndCreatesTheRootsHolders)
{
    startRoot();
    EXPECT_EQ(router.currentName(), QStringLiteral("/splash"));
    // No accessor of the fixture has been called yet, so these were created by starting the root.
    // TeamService is not among them, although its factory is set.
    EXPECT_EQ(StateHolders::instance().createdOrder(),
        QStringList({ "AuthController", "BusinessService", "SettingsProvider", "LocaleProvider",
            "ThemeProvider" }));
    auto &settings = StateHolders::instance().get<SettingsProvider>();
    // Creating the provider does not load it; the load belongs to the first frame.
    EXPECT_EQ(settings.state(), SettingsProvider::State::initial);
    nextFrame();
    EXPECT_EQ(settings.state(), SettingsProvider::State::loaded);
    root.reset();
    EXPECT_TRUE(StateHolders::instance().createdOrder().isEmpty()); // disposed with the root
}

TEST_F(RootAppTest, SignInLoadsBusinessesAndRunsBusinessChangeOncePerUserAndBusiness)
{
    startRoot();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    EXPECT_EQ(business().status(), Biz::Loaded);
    // The first call ends with the businesses loaded; after this one the reaction to the current
    // business, its hook and the team standing, is done as well.
    nextFrame();
    EXPECT_EQ(businessChanges, QStringList({ "b-1/TRY" })); // no currency chosen: "TRY"
    EXPECT_EQ(team().state(), RolDurumu::biliniyor);
    EXPECT_EQ(team().role(), TeamRole::owner);

    // Rebuilds for the same user and business do not run it again.
    StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::dark);
    nextFrame();
    EXPECT_EQ(businessChanges.size(), 1);
    StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::light);
}

TEST_F(RootAppTest, GoingToTheBackgroundPlansTheDailyRemindersOfTheCurrentBusiness)
{
    QStringList daily;
    int tutorials = 0;
    hooks.scheduleDailyLogReminders = [&daily](QString id) -> QCoro::Task<void> {
        daily << id;
        co_return;
    };
    hooks.cancelTutorialNotifications = [&tutorials]() -> QCoro::Task<void> {
        ++tutorials;
        co_return;
    };
    startRoot();
    root->onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(daily.isEmpty()) << "no business yet";
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    // Clears what sign-in may have added, so the values below come from the state changes alone.
    daily.clear();
    tutorials = 0;
    root->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(daily.isEmpty()) << "coming back plans nothing";
    root->onApplicationStateChanged(Qt::ApplicationHidden);
    // No nextFrame() lies between the state change and this check: the hooks have to be called
    // directly, since a hidden app may not get another frame.
    EXPECT_EQ(daily, QStringList { QStringLiteral("b-1") });
    EXPECT_EQ(tutorials, 1);
}

TEST_F(RootAppTest, TheBackgroundAndTheReturnRunTheirStepsInOrder)
{
    QStringList steps;
    // Makes a hook that records its name when it runs. The name is kept as a pointer, so it has to
    // be a string literal or something else that lives as long as the hook.
    const auto step = [&steps](const char *name) {
        return [&steps, name] { steps << QString::fromLatin1(name); };
    };
    hooks.pauseRealtime = step("realtime pause");
    hooks.noteLockPaused = step("lock note");
    hooks.pauseMemberLocation = step("location stop");
    hooks.resumeRealtime = step("realtime resume");
    hooks.checkLockResume = step("lock check");
    // This hook and the two below take the business id and return a task, so step() does not fit
    // them. The id goes into the recorded text, which also proves which business was meant.
    hooks.resumeMemberLocation = [&steps](QString id) -> QCoro::Task<void> {
        steps << QStringLiteral("location start ") + id;
        co_return;
    };
    hooks.scheduleDailyLogReminders = [&steps](QString id) -> QCoro::Task<void> {
        steps << QStringLiteral("daily ") + id;
        co_return;
    };
    hooks.cancelTutorialNotifications = [&steps]() -> QCoro::Task<void> {
        steps << QStringLiteral("tutorials");
        co_return;
    };
    startRoot();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    // Sign-in itself may start things such as the location, so the list is emptied before the part
    // under test.
    steps.clear();

    // Losing the focus is no background; a minimised window is, and showing it again returns.
    root->onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(steps.isEmpty());
    root->setWindowVisibility(QWindow::Minimized);
    // The whole list is compared, so a step that is added, dropped or moved fails here. Realtime,
    // lock and location come before the planning of notifications.
    EXPECT_EQ(steps,
        QStringList({ "realtime pause", "lock note", "location stop", "daily b-1", "tutorials" }));
    steps.clear();
    // The steps belong to the change of state, not to the report: minimised reported twice is
    // still one pause.
    root->setWindowVisibility(QWindow::Minimized);
    EXPECT_TRUE(steps.isEmpty()) << "no second pause";
    // The application state is still Inactive from above, so a visible window gives inactive, not
    // resumed. The return steps wait for Active.
    root->setWindowVisibility(QWindow::Windowed);
    EXPECT_TRUE(steps.isEmpty()) << "shown, but the app is not active yet";
    root->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(steps, QStringList({ "realtime resume", "lock check", "location start b-1" }));

    struct Case
    {
        Qt::ApplicationState state;
        QWindow::Visibility visibility;
        LifecycleState expected;
    };
    // Either side alone can pause the app: a minimised or hidden window does so even when the
    // application is Active or Inactive, and a hidden or suspended application does so even with a
    // visible window. Resumed needs Active together with a visible window.
    const Case cases[] = {
        { Qt::ApplicationActive, QWindow::Windowed, LifecycleState::resumed },
        { Qt::ApplicationActive, QWindow::FullScreen, LifecycleState::resumed },
        { Qt::ApplicationInactive, QWindow::Maximized, LifecycleState::inactive },
        { Qt::ApplicationInactive, QWindow::Minimized, LifecycleState::paused },
        { Qt::ApplicationActive, QWindow::Hidden, LifecycleState::paused },
        { Qt::ApplicationHidden, QWindow::Windowed, LifecycleState::paused },
        { Qt::ApplicationSuspended, QWindow::Windowed, LifecycleState::paused },
    };
    for (const Case &c : cases)
        EXPECT_EQ(lifecycleStateFor(c.state, c.visibility), c.expected)
            << int(c.state) << " " << int(c.visibility);
}

TEST_F(RootAppTest, StaffSigningInOnTheOwnersBusinessNeverKeepsTheOwnersRights)
{
    // Written to the ledger before the root starts, so the later lookup for staff-7 finds a role
    // of its own on b-1.
    world.ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                              "VALUES ('m-7', 'b-1', 'staff-7', 'staff')"));
    });
    startRoot();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    // The owner's rights must really have been there, or the checks after sign-out would prove
    // nothing; hence ASSERT.
    ASSERT_EQ(team().role(), TeamRole::owner);
    ASSERT_TRUE(gateAllows(GatePredicate::canManage, team().membership()));

    // Sign-out: the business context and the standing are reset.
    signOut();
    nextFrame();
    EXPECT_EQ(business().status(), Biz::Initial);
    EXPECT_FALSE(business().currentBusiness().has_value());
    EXPECT_EQ(team().state(), RolDurumu::yuklenmedi);
    // An unloaded standing gives waiting, so neither the last user's rights nor a false refusal is
    // shown.
    EXPECT_EQ(decideGate(GatePredicate::canManage, team().state(), team().membership()).view,
        GateView::waiting);

    // A staff member signs in on the same business: the standing is loaded for them.
    signIn(QStringLiteral("staff-7"));
    nextFrame();
    nextFrame();
    // The business is the same both times, yet the hook ran twice, because the user changed in
    // between.
    EXPECT_EQ(businessChanges, QStringList({ "b-1/TRY", "b-1/TRY" }));
    EXPECT_EQ(team().state(), RolDurumu::biliniyor);
    EXPECT_EQ(team().role(), TeamRole::staff);
    // The same predicate that gave waiting now gives denied, since the role is known.
    EXPECT_EQ(decideGate(GatePredicate::canManage, team().state(), team().membership()).view,
        GateView::denied);

    // The owner again: standing reloaded, rights back.
    signOut();
    nextFrame();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    EXPECT_EQ(team().role(), TeamRole::owner);
    EXPECT_EQ(team().state(), RolDurumu::biliniyor);
}

TEST_F(RootAppTest, ExpiredSessionLandsOnLoginAloneWithTheMessage)
{
    startRoot();
    // A user without a business is enough here, as losing the session does not depend on one.
    signIn(QStringLiteral("u-1"));
    EXPECT_EQ(auth().status(), Auth::Authenticated);
    nextFrame();
    router.push(QStringLiteral("/customers"));
    QSignalSpy messages(&router, &Router::messageShown);

    // The backend ended the session; the user did not sign out.
    world.backend.signOut();
    // The same event as in signOut(), but setSigningOut(true) was not called before it; that alone
    // makes it a lost session.
    world.backend.emitAuth(AuthEvent::signedOut);
    EXPECT_FALSE(auth().sessionLost()); // cleared by the root at once
    nextFrame();
    // Depth 1 means /customers is gone too, so going back cannot reach a page of the ended
    // session.
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.currentName(), QStringLiteral("/login"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(),
        QStringLiteral("Oturumunuz sona erdi. Kayıtlarınız telefonda duruyor; devam etmek için "
                       "tekrar giriş yapın."));
    EXPECT_EQ(messages.at(0).at(1).toInt(), 6000);
}

TEST_F(RootAppTest, PasswordRecoveryReplacesTheStackOnce)
{
    startRoot();
    router.push(QStringLiteral("/customers"));
    auth().onAuthStateChange(AuthEvent::passwordRecovery, std::nullopt);
    nextFrame();
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.currentName(), QStringLiteral("/reset-password"));
    router.push(QStringLiteral("/login")); // the recovery flow moves on
    StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::dark);
    nextFrame();
    // The two pages are /reset-password and the pushed /login. Had the rebuild replaced the stack
    // again, the depth would be 1.
    EXPECT_EQ(router.depth(), 2); // a rebuild does not throw the flow back
    StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::light);
}

TEST_F(RootAppTest, PhoneVerificationHoldsEverythingBack)
{
    startRoot();
    // The spy is attached before sign-in, so a load started by the auth event itself would be
    // counted.
    QSignalSpy loads(&business(), &BusinessService::loadFinished);
    // An account opened by phone whose number is not confirmed yet.
    signIn(QStringLiteral("owner-1"), QStringLiteral("905321234567@tel.test"));
    ASSERT_TRUE(auth().phoneVerificationNeeded());
    nextFrame();
    EXPECT_EQ(loads.count(), 0);
    EXPECT_TRUE(businessChanges.isEmpty());

    world.backend.session->phone = QStringLiteral("905321234567");
    // Number and confirmation time are both set before userUpdated goes out, because that event
    // makes the held-back load start.
    world.backend.session->phoneConfirmedAt = world.clock.now();
    world.backend.emitAuth(AuthEvent::userUpdated);
    nextFrame();
    EXPECT_EQ(loads.count(), 1);
}

// Runs without the fixture, so it sets and clears the process-wide preferences and holders itself.
TEST(StateHoldersRegistry, CreatedOnFirstLookupAndDisposedNewestFirst)
{
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    StateHolders &h = StateHolders::instance();
    h.reset();
    EXPECT_EQ(StateHolders::holderOrder().size(), 19);
    for (const QString &name : StateHolders::holderOrder())
        EXPECT_FALSE(h.isCreated(name)) << name.toStdString();

    // The first lookups below run in the order OrdersProvider, SmartReadingProvider,
    // ReportsProvider, TeamService. The disposal check further down expects the exact reverse, so
    // moving a lookup changes that list.
    QObject *orders = h.get(QStringLiteral("OrdersProvider"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(h.get(QStringLiteral("OrdersProvider")), orders);
    const QVariantMap initial = orders->property("initial").toMap();
    EXPECT_EQ(
        initial.value("statusFilter").toStringList(), QStringList({ "draft", "ready", "shipped" }));
    EXPECT_EQ(initial.value("loading"), QVariant(false));
    EXPECT_EQ(h.get<SmartReadingProvider>().progressMessage(), QStringLiteral("Hazır"));
    EXPECT_EQ(h.get<SmartReadingProvider>().sector(), QStringLiteral("bakkal"));
    EXPECT_FALSE(h.get<SmartReadingProvider>().stockEntryMode());
    EXPECT_EQ(h.get(QStringLiteral("ReportsProvider"))->property("period").toInt(),
        int(ReportsProvider::Weekly));
    EXPECT_EQ(h.get<TeamService>().state(), RolDurumu::yuklenmedi);
    // Until a standing is loaded the role reads staff, so code that overlooks the state does not
    // get the owner's rights.
    EXPECT_EQ(h.get<TeamService>().role(), TeamRole::staff);
    // An unknown name gives null and leaves no entry in createdOrder().
    EXPECT_EQ(h.get(QStringLiteral("NoSuchHolder")), nullptr);

    QStringList destroyed;
    // Walks the names already created, so these lookups create nothing new. The name is copied
    // into the lambda because the signal comes from the QObject destructor, when the derived part
    // is already gone.
    for (const QString &name : h.createdOrder())
        QObject::connect(
            h.get(name), &QObject::destroyed, [&destroyed, name] { destroyed << name; });
    h.dispose();
    EXPECT_EQ(destroyed,
        QStringList(
            { "TeamService", "ReportsProvider", "SmartReadingProvider", "OrdersProvider" }));

    // A feature replaces its holder's creation step.
    h.setFactory(QStringLiteral("OrdersProvider"), [](StateHolders &) {
        auto *o = new QObject;
        o->setObjectName(QStringLiteral("real orders"));
        return o;
    });
    // dispose() removed the earlier holder, so this lookup creates one again, now through the new
    // factory.
    EXPECT_EQ(h.get(QStringLiteral("OrdersProvider"))->objectName(), QStringLiteral("real orders"));
    h.reset();
    Preferences::setInstance(nullptr);
}

TEST_F(RootAppTest, TheGuestOwnsTheGuestBusinessWithoutASession)
{
    world.ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) "
                              "VALUES ('b-guest', 'guest-local-user', 'Dükkan')"));
    });
    // Read back as a record, because setGuestBusiness() takes the typed business and not an id.
    const auto guestBusiness = world.ledger.sync([](db::SqliteConnection &c) {
        return db::findRecordById<db::Business>(c, QStringLiteral("b-guest"));
    });
    ASSERT_TRUE(guestBusiness.has_value());
    startRoot();
    nextFrame();
    EXPECT_EQ(decideGate(GatePredicate::canManage, team().state(), team().membership()).view,
        GateView::waiting);

    // The task is kept but not awaited: settling the ledger and running a frame carry the
    // selection through.
    auto selecting = business().setGuestBusiness(*guestBusiness);
    world.ledger.settle();
    nextFrame();
    EXPECT_EQ(team().state(), RolDurumu::biliniyor);
    EXPECT_EQ(team().role(), TeamRole::owner);
    // Two negative checks say that the gate neither refuses nor waits, and leave open which other
    // view it shows.
    EXPECT_NE(decideGate(GatePredicate::canManage, team().state(), team().membership()).view,
        GateView::denied);
    EXPECT_NE(decideGate(GatePredicate::canManage, team().state(), team().membership()).view,
        GateView::waiting);
}

TEST_F(RootAppTest, TheMemberLocationFollowsTheBusinessTheBackgroundAndTheSignOut)
{
    SharingPhone phone;
    MemberLocationSharing sharing { phone, world.backend, world.clock, world.secureStore };
    MemberLocationSharing::setInstance(&sharing);
    struct Restore
    {
        // Runs on an early return from a failed ASSERT too. Being declared after sharing, it is
        // destroyed first, so the shared pointer is cleared while its object still exists.
        ~Restore() { MemberLocationSharing::setInstance(nullptr); }
    } restore;
    // The member switched sharing on in an earlier run of the app.
    ASSERT_TRUE(kp::test::awaitTask(
        world.secureStore->write(QStringLiteral("saha_konum_paylasim"), QStringLiteral("1")))
                    .isSuccess());
    const auto rows
        = [this] { return world.backend.tables.value(QStringLiteral("member_locations")); };

    startRoot();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    // The upload ends after several asynchronous steps, so the test waits for the row instead of
    // counting frames.
    ASSERT_TRUE(world.ledger.settleUntil([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows().last().toObject().value("business_id").toString(), QStringLiteral("b-1"));
    EXPECT_EQ(rows().last().toObject().value("user_id").toString(), QStringLiteral("owner-1"));
    // The member's choice and the running upload are two states: the background stops the upload,
    // while sign-out ends both.
    EXPECT_TRUE(sharing.isSharing());
    EXPECT_TRUE(sharing.isUploading());

    root->setWindowVisibility(QWindow::Minimized);
    EXPECT_FALSE(sharing.isUploading()) << "nothing is uploaded in the background";
    root->setWindowVisibility(QWindow::Windowed);
    root->onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(sharing.isUploading());

    signOut();
    nextFrame();
    EXPECT_FALSE(sharing.isUploading());
    EXPECT_FALSE(sharing.isSharing());
    // Sign-out overwrites the stored "1" with "0", so a later start does not switch sharing on
    // again.
    EXPECT_EQ(
        kp::test::awaitTask(world.secureStore->read(QStringLiteral("saha_konum_paylasim"))).value(),
        std::optional(QStringLiteral("0")));

    // The next user of this computer starts with sharing off: nothing is uploaded for them.
    const qsizetype before = rows().size();
    signIn(QStringLiteral("owner-1"));
    nextFrame();
    nextFrame();
    // Moves the clock by 5 * 60'000 = 300'000 and lets events run, so that an upload due by then
    // would show up as a new row.
    world.clock.advance(5 * 60'000);
    QCoreApplication::processEvents();
    // The number of rows is compared because the same user signs in again; a new row could look
    // just like the old one.
    EXPECT_EQ(rows().size(), before);
    EXPECT_FALSE(sharing.isUploading());
}
