#pragma once

// The root of the app once start-up succeeded. It looks up the shared holders the whole app
// rebuilds on (sign-in, business, settings, language, theme), opens the first route, adds
// the route observers and, after every change of those holders, runs the root's reactions:
// loading settings and businesses, sending an expired session to "/login", a password
// recovery to "/reset-password", resetting business and team standing after a sign-out,
// and onBusinessChanged when the user's current business changes. It disposes every holder
// when it goes away.
//   RootView.qml:  RootApp {}

#include "features/auth/auth_controller.h"
#include "features/business/business_service.h"
#include "shell/routes/route_observer.h"
#include "ui/theme_data.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class Router;
class StateHolders;

/// The app's lifecycle as the root reacts to it, in the toolkit's order.
enum class LifecycleState { detached, resumed, inactive, hidden, paused };

/// The lifecycle of a desktop program: a minimised or hidden window is in the background
/// (paused) like a suspended or hidden application; a window that only lost the focus is
/// inactive; a shown window of the active application is resumed.
LifecycleState lifecycleStateFor(Qt::ApplicationState state, QWindow::Visibility visibility);

/// What decides the first route.
struct StartState
{
    bool passwordRecovery = false;
    AuthController::Status auth = AuthController::Status::Loading;
    BusinessService::Status business = BusinessService::Status::Initial;
    bool hasCurrentBusiness = false;
    bool businessListEmpty = true;
};

/// The first route: "/reset-password" during a recovery; "/splash" while sign-in or the
/// signed-in user's businesses are unsettled; then "/home", "/business-setup",
/// "/business-selection", "/email-verification" or the welcome page "/".
QString initialRouteFor(const StartState &state);

/// Work of other features that the root starts; each does nothing until its feature lands
/// (and on the desktop several never do anything).
struct RootHooks
{
    std::function<QCoro::Task<void>(QString businessId, QString currency)>
        scheduleCollectionReminder;
    std::function<QCoro::Task<void>(QString businessId)> scheduleDailyLogReminders;
    std::function<QCoro::Task<void>()> cancelOldReminderNotifications;
    std::function<QCoro::Task<void>()> cancelTutorialNotifications;
    std::function<QCoro::Task<void>(QString businessId)> resumeMemberLocation;
    /// The background stops the member location's periodic upload (coming back resumes it
    /// through resumeMemberLocation).
    std::function<void()> pauseMemberLocation;
    /// A sign-out ends the member location's uploads and switches its sharing off.
    std::function<void()> endMemberLocation;
    /// Live sync's timers stop in the background and run again, with a catch-up, on return.
    std::function<void()> pauseRealtime;
    std::function<void()> resumeRealtime;
    /// The app lock: read once at start; the background notes the time, the return checks it.
    std::function<QCoro::Task<void>()> loadAppLock;
    std::function<void()> noteLockPaused;
    std::function<void()> checkLockResume;
    /// The platform record, once per signed-in user.
    std::function<void(QString userId)> recordPlatform;
    /// Held app links and shortcut actions.
    std::function<void()> processPendingLink;
    /// The link router lives as long as the root view.
    std::function<void()> startLinkRouter;
    std::function<void()> stopLinkRouter;
    /// Screen views for analytics (the desktop starts no analytics).
    std::function<void(const QString &screen)> trackScreen;
    /// The platform's brightness as the display reports it.
    std::function<Brightness()> platformBrightness;
};
/// Hooks that do nothing; the platform brightness from the application palette.
RootHooks defaultRootHooks();

/// The message shown for 6 seconds when a session expired; not translated.
inline constexpr char16_t kSessionExpiredMessage[]
    = u"Oturumunuz sona erdi. Kayıtlarınız telefonda duruyor; devam etmek için tekrar giriş yapın.";

class RootApp : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The root window's visibility (the view binds Window.visibility): minimising the window
    /// sends the app to the background.
    Q_PROPERTY(int windowVisibility READ windowVisibility WRITE setWindowVisibility NOTIFY
            windowVisibilityChanged)
public:
    using AfterFrame = std::function<void(std::function<void()>)>;

    /// The app's root over the process-wide holders and router.
    explicit RootApp(QObject *parent = nullptr);
    /// A root over given parts; afterFrame queues work to run after the current frame.
    RootApp(StateHolders &holders, Router &router, RootHooks hooks, AfterFrame afterFrame,
        QObject *parent = nullptr);
    ~RootApp() override;

    /// Looks up the five holders, adds the observers, opens the first route, first build.
    void start();
    /// Runs the reactions to the current state (each holder change calls it).
    void build();
    /// The application's state changed: the lifecycle is worked out with the window's
    /// visibility and handled when it changed.
    void onApplicationStateChanged(Qt::ApplicationState state);
    int windowVisibility() const { return int(m_windowVisibility); }
    void setWindowVisibility(int visibility);
    /// Going to the background (paused), in order: live sync pauses, the app lock notes the
    /// time, the member location stops, and with a current business the daily-record
    /// reminders are planned again and the retired tutorial ids cancelled. Coming back
    /// (resumed): a new frame, live sync resumes, the app lock checks the time away, the member
    /// location starts again. Other states do nothing.
    void handleLifecycleChange(LifecycleState state);
    LifecycleState lifecycle() const { return m_lifecycle; }

    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void windowVisibilityChanged();

private:
    void onBusinessChanged(const QString &businessId, const QString &currency);
    void queue(std::function<void()> work);

    StateHolders &m_holders;
    Router &m_router;
    RootHooks m_hooks;
    AfterFrame m_afterFrame;
    std::unique_ptr<AnalyticsRouteObserver> m_analytics;
    std::unique_ptr<RouteLogObserver> m_log;
    bool m_started = false;
    std::optional<QString> m_lastUserId;
    /// "<user id>:<business id>" of the last onBusinessChanged.
    std::optional<QString> m_lastBusinessKey;
    QString m_recordedPlatformFor;
    Qt::ApplicationState m_appState = Qt::ApplicationActive;
    QWindow::Visibility m_windowVisibility = QWindow::Windowed;
    LifecycleState m_lifecycle = LifecycleState::resumed;
};

} // namespace kp
