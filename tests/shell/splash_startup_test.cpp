/*
 * Runs the splash start-up against a fake context and checks which route it ends on. World
 * describes the state the splash finds; SplashRun turns it into callbacks that record their calls
 * and the routes chosen. Time comes from a fake clock, so a bounded wait ends only when a test
 * advances it, and settleRounds lets the pending coroutines run up to their next wait. Tests must
 * therefore settle before moving the clock and again before reading the results.
 */
#include "shell/splash_startup.h"

#include <QCoreApplication>

#include "async_test_support.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using Auth = AuthController::Status;

namespace {

/// The splash's world as one table row sets it up.
struct World
{
    Auth status = Auth::Unauthenticated;
    bool authSettles = true; // false: the start-up signal never comes
    // Only zero or not zero matters, since the context exposes just whether the list is empty.
    int businesses = 0;
    bool current = false;
    bool guestMode = false;
    bool guestStarts = true;
    bool businessLoadFails = false;
    bool businessLoadHangs = false;
    bool throwOnStatus = false;
};

// The context's callbacks capture this object, so a run has to stay in place and alive until its
// start-up has finished.
struct SplashRun
{
    FakeClock clock;
    // Nothing fires this signal, so a coroutine that awaits it hangs. It stands for a sign-in or a
    // load that does not answer.
    kp::test::ManualSignal never;
    bool shown = true;
    QStringList routes;
    QStringList calls;
    std::optional<db::Business> guestUsed;

    // The state is taken by value and copied into the callbacks, because callers pass temporaries
    // and the callbacks run later.
    SplashContext context(World w)
    {
        SplashContext c;
        c.clock = &clock;
        c.isShown = [this] { return shown; };
        c.waitForAuthStartup = [this, w]() -> QCoro::Task<void> {
            calls << "waitAuth";
            if (!w.authSettles)
                co_await never.wait();
        };
        c.authStatus = [this, w] {
            // Throws before the call is recorded, so "status" in the list means a status was
            // really returned.
            if (w.throwOnStatus)
                throw std::runtime_error("auth broke");
            calls << "status";
            return w.status;
        };
        // Fails in every run, so each route these tests expect is reached in spite of it. The
        // co_return after the throw keeps the lambda a coroutine.
        c.ensureRemoteSelectionSynced = [this]() -> QCoro::Task<void> {
            calls << "remoteSync";
            throw std::runtime_error("no table"); // logged, never stops the splash
            co_return;
        };
        c.loadBusinesses = [this, w]() -> QCoro::Task<void> {
            calls << "loadBusinesses";
            // The hang comes first, so with both flags set the failure is not reached.
            if (w.businessLoadHangs)
                co_await never.wait();
            if (w.businessLoadFails)
                throw std::runtime_error("db");
        };
        c.hasCurrentBusiness = [w] { return w.current; };
        c.businessListEmpty = [w] { return w.businesses == 0; };
        c.finishPendingCleanup = [this]() -> QCoro::Task<bool> {
            calls << "finishCleanup";
            co_return true;
        };
        c.isGuestModeActive = [this, w]() -> QCoro::Task<bool> {
            calls << "guestMode";
            co_return w.guestMode;
        };
        c.startGuestMode = [this, w]() -> QCoro::Task<std::optional<db::Business>> {
            calls << "startGuest";
            // No business means guest mode could not start, and the splash then goes to the
            // welcome route instead of home.
            if (!w.guestStarts)
                co_return std::nullopt;
            db::Business guest;
            guest.id = QStringLiteral("g-1");
            guest.userId = QStringLiteral("guest-local-user");
            co_return guest;
        };
        c.useGuestBusiness = [this](db::Business b) -> QCoro::Task<void> {
            guestUsed = b;
            co_return;
        };
        // Collects every navigation. Comparing the whole list therefore also catches a splash that
        // navigates twice.
        c.replaceRoute = [this](const QString &r) { routes << r; };
        return c;
    }
};

} // namespace

TEST(SplashStartup, RoutesByTheSettledState)
{
    struct Case
    {
        const char *what;
        World world;
        QStringList routes;
    };
    // Rows leave out trailing fields that keep their defaults. The last row sets the ninth,
    // throwOnStatus: it has a current business and would go to /home, but the exception sends it
    // to "/".
    const Case cases[] = {
        { "signed in, no business", { Auth::Authenticated, true, 0, false },
            { "/business-setup" } },
        { "signed in, none selected", { Auth::Authenticated, true, 3, false },
            { "/business-selection" } },
        { "signed in, a current one", { Auth::Authenticated, true, 2, true }, { "/home" } },
        { "no session, guest mode on", { Auth::Unauthenticated, true, 0, false, true },
            { "/home" } },
        { "no session, guest mode off", { Auth::Unauthenticated, true, 0, false, false }, { "/" } },
        { "guest mode on but it cannot start",
            { Auth::Unauthenticated, true, 0, false, true, false }, { "/" } },
        { "e-mail not verified", { Auth::EmailNotVerified }, { "/" } },
        { "auth error", { Auth::Error }, { "/" } },
        { "business load fails, none", { Auth::Authenticated, true, 0, false, false, true, true },
            { "/business-setup" } },
        { "unexpected error",
            { Auth::Authenticated, true, 1, true, false, true, false, false, true }, { "/" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplashRun run;
        runSplashStartup(run.context(c.world));
        // The clock is not advanced here, so no row can reach its route through a timeout.
        kp::test::settleRounds();
        EXPECT_EQ(run.routes, c.routes);
        // The remote sync is tried even without a session. The row whose status throws is exempt,
        // as the error may end the start-up before that step.
        EXPECT_TRUE(run.calls.contains("remoteSync") || c.world.throwOnStatus);
    }
}

TEST(SplashStartup, GuestModeMakesTheAccountlessBusinessCurrent)
{
    SplashRun run;
    runSplashStartup(run.context({ Auth::Unauthenticated, true, 0, false, true }));
    kp::test::settleRounds();
    ASSERT_TRUE(run.guestUsed.has_value());
    EXPECT_EQ(run.guestUsed->userId, QStringLiteral("guest-local-user"));
    EXPECT_EQ(run.routes, QStringList({ "/home" }));
}

TEST(SplashStartup, WaitsAreBounded)
{
    // The sign-in state never settles: after 5 s the status of that moment decides.
    SplashRun run;
    runSplashStartup(run.context({ Auth::Loading, false }));
    // Lets the start-up reach its timed wait first; time advanced earlier would not count towards
    // the limit.
    kp::test::settleRounds();
    // 4,999 ms is one short of the limit, so nothing may happen yet; the single millisecond below
    // brings it to 5,000.
    run.clock.advance(4'999);
    kp::test::settleRounds();
    EXPECT_TRUE(run.routes.isEmpty());
    run.clock.advance(1);
    kp::test::settleRounds();
    EXPECT_EQ(run.routes, QStringList({ "/" }));

    // The businesses never load: after 3 s the state of that moment decides.
    SplashRun slow;
    // The sign-in settles at once, so only the load is timed. At 3,000 ms the list holds two
    // businesses with none current, which leads to the selection page.
    World w { Auth::Authenticated, true, 2, false };
    w.businessLoadHangs = true;
    runSplashStartup(slow.context(w));
    kp::test::settleRounds();
    slow.clock.advance(2'999);
    kp::test::settleRounds();
    EXPECT_TRUE(slow.routes.isEmpty());
    slow.clock.advance(1);
    kp::test::settleRounds();
    EXPECT_EQ(slow.routes, QStringList({ "/business-selection" }));
}

// With the splash still open this state would lead to /home after the sign-in timeout. Once
// closed, the start-up stops after that wait: it neither loads the businesses nor navigates.
TEST(SplashStartup, ClosedSplashNavigatesNowhere)
{
    SplashRun run;
    runSplashStartup(run.context({ Auth::Authenticated, false, 2, true }));
    kp::test::settleRounds();
    run.shown = false; // the page closed during the wait
    run.clock.advance(5'000);
    kp::test::settleRounds();
    EXPECT_TRUE(run.routes.isEmpty());
    EXPECT_FALSE(run.calls.contains("loadBusinesses"));
}

TEST(SplashStartup, AWipeLeftPendingIsFinishedBeforeAnythingIsShownWithoutASession)
{
    struct Case
    {
        const char *what;
        World world;
        bool finishes;
    };
    const Case cases[] = {
        { "no session, guest mode on", { Auth::Unauthenticated, true, 0, false, true }, true },
        { "no session", { Auth::Unauthenticated }, true },
        // A signed-in user's session is alive: a pending marker waits for the next sign-out.
        { "signed in", { Auth::Authenticated, true, 1, true }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SplashRun run;
        runSplashStartup(run.context(c.world));
        kp::test::settleRounds();
        EXPECT_EQ(run.calls.contains("finishCleanup"), c.finishes);
        if (c.finishes) {
            // indexOf gives -1 for a call that was not made, so this also fails when guest mode
            // was not asked about at all. A missing clean-up is caught by the check above.
            EXPECT_LT(run.calls.indexOf("finishCleanup"), run.calls.indexOf("guestMode"));
        }
        EXPECT_EQ(run.routes.size(), 1);
    }
}
