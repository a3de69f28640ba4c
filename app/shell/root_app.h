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
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class Router;
class StateHolders;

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
    /// Going to the background plans the daily-record reminders of the current business again
    /// (today's reminder goes once the day has records) and cancels the retired tutorial ids.
    void onApplicationStateChanged(Qt::ApplicationState state);

    void classBegin() override { }
    void componentComplete() override { start(); }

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
};

} // namespace kp
