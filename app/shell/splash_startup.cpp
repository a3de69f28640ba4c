/*
 * Chooses the route that follows the splash from the sign-in state, the loaded businesses and
 * account-less use. The page's completion builds a context of functions over the app's singletons
 * and starts the routing, which first waits for the sign-in state and then takes the signed-in or
 * signed-out branch. Pages can vanish during a wait, so each route change comes right after a
 * check that the splash is still shown.
 */
#include "shell/splash_startup.h"

#include "backend_client/settings_service.h"
#include "core/await_within.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/shell_error.h"
#include "core/state_holders.h"
#include "features/auth/guest_mode_service.h"
#include "shell/routes/router.h"

namespace kp {

namespace {

QCoro::Task<void> routeSignedIn(SplashContext &c)
{
    try {
        co_await awaitWithin(*c.clock, kSplashBusinessWaitMs, c.loadBusinesses());
    } catch (...) {
        // A failed load is only logged; routing goes on with the businesses held by then.
        logError(
            QStringLiteral("⚠️ Business load error: ") + errorText(std::current_exception()));
    }
    if (!c.isShown())
        co_return;
    // With no current business, an empty list leads to "/business-setup" and a list of two to
    // "/business-selection".
    if (!c.hasCurrentBusiness())
        c.replaceRoute(c.businessListEmpty() ? QStringLiteral("/business-setup")
                                             : QStringLiteral("/business-selection"));
    else
        c.replaceRoute(QStringLiteral("/home"));
}

QCoro::Task<void> routeWithoutSession(SplashContext &c)
{
    if (c.finishPendingCleanup) {
        QCoro::Task<bool> finishing = c.finishPendingCleanup();
        co_await finishing;
        if (!c.isShown())
            co_return;
    }
    if (co_await c.isGuestModeActive()) {
        // When no business comes back, control falls through to the welcome route below.
        if (const auto business = co_await c.startGuestMode()) {
            co_await c.useGuestBusiness(*business);
            if (c.isShown())
                c.replaceRoute(QStringLiteral("/home"));
            co_return;
        }
    }
    if (c.isShown())
        c.replaceRoute(QStringLiteral("/"));
}

} // namespace

// The context is taken by value so it lives in this coroutine's frame; both branches borrow it by
// reference and are awaited here.
QCoro::Task<void> runSplashStartup(SplashContext c)
{
    try {
        co_await awaitWithin(*c.clock, kSplashAuthWaitMs, c.waitForAuthStartup());
        if (!c.isShown())
            co_return;
        startInBackground(
            c.ensureRemoteSelectionSynced(), QStringLiteral("⚠️ User settings init error: "));
        if (c.authStatus() == AuthController::Status::Authenticated)
            co_await routeSignedIn(c);
        else
            co_await routeWithoutSession(c);
    } catch (...) {
        logError(QStringLiteral("❌ Splash initialization error: ")
            + errorText(std::current_exception()));
        if (c.isShown())
            c.replaceRoute(QStringLiteral("/"));
    }
}

SplashContext splashContextFor(StateHolders &holders, Router &router, GuestModeService &guest,
    SettingsService &settings, std::function<bool()> shown)
{
    auto &auth = holders.get<AuthController>();
    auto &business = holders.get<BusinessService>();
    SplashContext c;
    c.isShown = std::move(shown);
    c.waitForAuthStartup = [&auth] { return auth.waitUntilInitialised(); };
    c.authStatus = [&auth] { return auth.status(); };
    c.ensureRemoteSelectionSynced = [&settings] { return settings.loadOnce(); };
    c.loadBusinesses = [&business] { return business.loadBusinesses(false); };
    c.hasCurrentBusiness = [&business] { return business.currentBusiness().has_value(); };
    c.businessListEmpty = [&business] { return business.businesses().isEmpty(); };
    c.finishPendingCleanup = [&auth] { return auth.finishSessionCleanup(); };
    c.isGuestModeActive = [&guest] { return guest.isGuestModeActive(); };
    // A coroutine lambda's captures live in the lambda object, not in its frame, so the context
    // must stay alive until this task ends.
    c.startGuestMode = [&guest]() -> QCoro::Task<std::optional<db::Business>> {
        const Result<db::Business> r = co_await guest.startGuestMode();
        if (r.isFailure()) {
            logLine(QStringLiteral("⚠️ ") + r.failure().message());
            co_return std::nullopt;
        }
        co_return r.valueOrNull();
    };
    c.useGuestBusiness = [&business](db::Business b) { return business.setGuestBusiness(b); };
    c.replaceRoute = [&router](const QString &route) { router.replace(route); };
    return c;
}

void SplashStartup::componentComplete()
{
    // The routing can outlast the page; once the page is destroyed the pointer reads null and no
    // route is replaced.
    QPointer<SplashStartup> self(this);
    runSplashStartup(
        splashContextFor(StateHolders::instance(), Router::instance(), GuestModeService::instance(),
            SettingsService::instance(), [self] { return !self.isNull(); }));
}

} // namespace kp
