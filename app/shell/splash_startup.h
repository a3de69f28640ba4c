#pragma once

// Start-up routing behind the splash. The splash waits a bounded time for the sign-in state
// and the user's businesses, then replaces itself by exactly one route: "/business-setup",
// "/business-selection", "/home" or the welcome page "/". The steps are given as functions
// so the routing is tested as a table without a window; splashContextFor wires the app's
// holders and router.

#include "core/clock.h"
#include "database/rows/business.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Router;
class StateHolders;
class GuestModeService;
class SettingsService;

struct SplashContext
{
    Clock *clock = &Clock::system();
    /// The splash is still shown; checked after every wait.
    std::function<bool()> isShown;
    std::function<QCoro::Task<void>()> waitForAuthStartup;
    std::function<AuthController::Status()> authStatus;
    /// Started and not waited for; an error is logged.
    std::function<QCoro::Task<void>()> ensureRemoteSelectionSynced;
    std::function<QCoro::Task<void>()> loadBusinesses;
    std::function<bool()> hasCurrentBusiness;
    std::function<bool()> businessListEmpty;
    /// Finishes a sign-out wipe a stop cut short (none: nothing to finish); runs before the
    /// signed-out routing, so no old row is shown or moved.
    std::function<QCoro::Task<bool>()> finishPendingCleanup;
    std::function<QCoro::Task<bool>()> isGuestModeActive;
    /// The account-less business, or none when starting account-less use failed.
    std::function<QCoro::Task<std::optional<db::Business>>()> startGuestMode;
    std::function<QCoro::Task<void>(db::Business)> useGuestBusiness;
    /// Replaces the splash's route; the splash leaves the history.
    std::function<void(const QString &route)> replaceRoute;
};

/// At most 5 s for the sign-in state, at most 3 s for the businesses.
inline constexpr qint64 kSplashAuthWaitMs = 5'000;
inline constexpr qint64 kSplashBusinessWaitMs = 3'000;

/// The splash's routing; never raises: an unexpected error is logged and leads to "/".
QCoro::Task<void> runSplashStartup(SplashContext context);

/// The context over the app's holders, services and router; shown tells whether the splash
/// page still exists.
SplashContext splashContextFor(StateHolders &holders, Router &router, GuestModeService &guest,
    SettingsService &settings, std::function<bool()> shown);

/// Runs the splash's routing when the splash page is created:  SplashStartup {}
class SplashStartup : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit SplashStartup(QObject *parent = nullptr)
        : QObject(parent)
    { }
    void classBegin() override { }
    void componentComplete() override;
};

} // namespace kp
