/*
 * Drives the app from sign-in to the current business by reacting to state changes instead of
 * following a fixed script. start() connects the holders' signals to build(), which compares the
 * present state with what it remembers from the last pass and queues the resulting work for after
 * the frame. Queued work reads the state again where it may have moved on. Separately, application
 * state and window visibility are merged into one lifecycle value, whose changes pause or resume
 * sync, app lock and location sharing.
 */
#include "shell/root_app.h"

#include "features/auth/guest_mode_service.h"

#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/state_holders.h"
#include "features/business/team_service.h"
#include "features/field/member_location_sharing.h"
#include "features/home/scheduled_reminders.h"
#include "shell/app_link_router.h"
#include "shell/locale_provider.h"
#include "shell/routes/router.h"
#include "shell/settings_provider.h"
#include "sync/realtime_sync_service.h"
#include "ui/app_lock.h"
#include "ui/theme_provider.h"

#include <QGuiApplication>
#include <QTimer>

namespace kp {

// The checks run from strongest to weakest: a recovery wins over any sign-in status, and
// businesses count only for a signed-in user. For example, Authenticated with settled businesses,
// none current and a list that is not empty gives "/business-selection".
QString initialRouteFor(const StartState &s)
{
    using A = AuthController::Status;
    using B = BusinessService::Status;
    if (s.passwordRecovery)
        return QStringLiteral("/reset-password");
    switch (s.auth) {
    case A::Initial:
    case A::Loading:
        return QStringLiteral("/splash");
    case A::Authenticated:
        if (s.business == B::Initial || s.business == B::Loading)
            return QStringLiteral("/splash");
        if (s.hasCurrentBusiness)
            return QStringLiteral("/home");
        return s.businessListEmpty ? QStringLiteral("/business-setup")
                                   : QStringLiteral("/business-selection");
    case A::EmailNotVerified:
        return QStringLiteral("/email-verification");
    case A::Unauthenticated:
    case A::Error:
        break;
    }
    return QStringLiteral("/");
}

// Window visibility is looked at only when the application itself is not in the background. Active
// with a minimised window gives paused, Inactive with a normal window gives inactive, and Active
// with a normal window gives resumed.
LifecycleState lifecycleStateFor(Qt::ApplicationState state, QWindow::Visibility visibility)
{
    switch (state) {
    case Qt::ApplicationSuspended:
        return LifecycleState::paused;
    case Qt::ApplicationHidden:
        return LifecycleState::paused;
    case Qt::ApplicationInactive:
    case Qt::ApplicationActive:
        break;
    }
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
        return LifecycleState::paused;
    return state == Qt::ApplicationActive ? LifecycleState::resumed : LifecycleState::inactive;
}

// Each service is looked up inside its lambda, so building the table starts none of them.
RootHooks defaultRootHooks()
{
    RootHooks h;
    h.scheduleCollectionReminder = [](QString businessId, QString currency) {
        return ScheduledReminders::instance().scheduleCollectionReminder(businessId, currency);
    };
    h.scheduleDailyLogReminders = [](QString businessId) {
        return ScheduledReminders::instance().scheduleDailyLogReminders(businessId);
    };
    h.cancelOldReminderNotifications
        = [] { return ScheduledReminders::instance().cancelStaleIds(); };
    h.cancelTutorialNotifications
        = [] { return ScheduledReminders::instance().cancelTutorialNotifications(); };
    h.resumeMemberLocation = [](QString businessId) {
        return MemberLocationSharing::instance().startForBusiness(businessId);
    };
    h.pauseMemberLocation = [] { MemberLocationSharing::instance().stop(); };
    h.endMemberLocation = [] { MemberLocationSharing::instance().signedOut(); };
    h.pauseRealtime = [] {
        if (auto *live = sync::RealtimeSyncService::instance())
            live->pause();
    };
    h.resumeRealtime = [] {
        if (auto *live = sync::RealtimeSyncService::instance())
            live->resume();
    };
    h.loadAppLock = [] { return AppLock::instance().load(); };
    h.noteLockPaused = [] { AppLock::instance().notePaused(); };
    h.checkLockResume = [] { AppLock::instance().checkResume(); };
    // Empty but set: build() calls this hook without testing it, and calling an unset
    // std::function throws.
    h.recordPlatform = [](QString) {};
    h.processPendingLink = [] { AppLinkRouter::instance().processPendingLink(); };
    h.startLinkRouter = [] { AppLinkRouter::instance().start(); };
    h.stopLinkRouter = [] { AppLinkRouter::instance().stop(); };
    h.trackScreen = [](const QString &) {};
    h.platformBrightness = &ThemeProvider::systemBrightness;
    return h;
}

// The empty braces leave the after-frame function unset, which makes the other constructor choose
// its timer.
RootApp::RootApp(QObject *parent)
    : RootApp(StateHolders::instance(), Router::instance(), defaultRootHooks(), {}, parent)
{ }

RootApp::RootApp(
    StateHolders &holders, Router &router, RootHooks hooks, AfterFrame afterFrame, QObject *parent)
    : QObject(parent)
    , m_holders(holders)
    , m_router(router)
    , m_hooks(std::move(hooks))
    , m_afterFrame(std::move(afterFrame))
{
    // A zero timer runs the work once control is back in the event loop. With this object as its
    // context, the timer's work is dropped when the root is destroyed.
    if (!m_afterFrame)
        m_afterFrame
            = [this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); };
}

// The router was given plain pointers to the observers, so they are removed before their owners
// free them. Holders are disposed last, and only by a root that was started; one that never
// started leaves them untouched.
RootApp::~RootApp()
{
    if (m_started && m_hooks.stopLinkRouter)
        m_hooks.stopLinkRouter();
    if (m_analytics)
        m_router.removeObserver(m_analytics.get());
    if (m_log)
        m_router.removeObserver(m_log.get());
    if (m_started)
        m_holders.dispose();
}

// A supplied after-frame function may run its work later than this object lives. The guarded
// pointer turns such work into nothing, which also protects the references to holders that the
// queued lambdas capture.
void RootApp::queue(std::function<void()> work)
{
    QPointer<RootApp> self(this);
    m_afterFrame([self, work = std::move(work)] {
        if (self)
            work();
    });
}

void RootApp::start()
{
    // A second call would connect every signal again and run each reaction twice.
    if (m_started)
        return;
    m_started = true;
    auto &auth = m_holders.get<AuthController>();
    auto &business = m_holders.get<BusinessService>();
    auto &settings = m_holders.get<SettingsProvider>();
    auto &locale = m_holders.get<LocaleProvider>();
    auto &theme = m_holders.get<ThemeProvider>();
    // build() reads the session, the business context and the settings state; a new language
    // or look rebuilds the pages as well.
    for (const auto changed : { &AuthController::statusChanged, &AuthController::userIdChanged,
             &AuthController::passwordRecoveryChanged, &AuthController::sessionLostChanged,
             &AuthController::phoneVerificationNeededChanged })
        connect(&auth, changed, this, &RootApp::build);
    connect(&business, &BusinessService::statusChanged, this, &RootApp::build);
    connect(&business, &BusinessService::currentBusinessDataChanged, this, &RootApp::build);
    connect(&settings, &SettingsProvider::stateChanged, this, &RootApp::build);
    connect(&locale, &LocaleProvider::languageCodeChanged, this, &RootApp::build);
    connect(&theme, &ThemeProvider::modeChanged, this, &RootApp::build);
    connect(&theme, &ThemeProvider::isDarkChanged, this, &RootApp::build);

    // Under an application object without a GUI the cast gives null, and the lifecycle then
    // follows the window visibility alone.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            &RootApp::onApplicationStateChanged);

    // The observers are registered before the first route is opened, so they are in place for it.
    m_analytics = std::make_unique<AnalyticsRouteObserver>(m_hooks.trackScreen);
    m_log = std::make_unique<RouteLogObserver>();
    m_router.addObserver(m_analytics.get());
    m_router.addObserver(m_log.get());
    if (m_hooks.startLinkRouter)
        m_hooks.startLinkRouter();
    if (m_hooks.loadAppLock)
        startInBackground(m_hooks.loadAppLock(),
            QStringLiteral("⚠️ Uygulama kilidi okunamadı: "), BackgroundFailure::line);

    // A new root starts a new page history with the first route.
    m_router.resetTo(initialRouteFor({ auth.passwordRecovery(), auth.status(), business.status(),
        business.currentBusiness().has_value(), business.businesses().isEmpty() }));
    // The signals report only later changes, so the state already present needs this first pass.
    build();
}

// Can run many times in a row, since one sign-in may change several watched properties. One-off
// reactions are therefore guarded by a remembered value or a second state check, and work that
// changes holders or routes is mostly queued, so that it does not start another pass inside this
// one.
void RootApp::build()
{
    auto &auth = m_holders.get<AuthController>();
    auto &business = m_holders.get<BusinessService>();
    auto &settings = m_holders.get<SettingsProvider>();

    // Several passes can queue this before the first one runs, hence the same test again inside.
    if (settings.state() == SettingsProvider::State::initial)
        queue([&settings] {
            if (settings.state() == SettingsProvider::State::initial)
                startInBackground(settings.load(), QStringLiteral("⚠️ Ayarlar yüklenemedi: "));
        });

    if (auth.sessionLost()) {
        // Cleared now rather than in the queued work, so another pass before the next frame does
        // not queue a second redirect.
        auth.clearSessionLost();
        queue([this] {
            m_router.resetTo(QStringLiteral("/login"));
            m_router.showMessage(QString::fromUtf16(kSessionExpiredMessage), 6000);
        });
    }

    if (auth.passwordRecovery())
        queue([this, &auth] {
            // Once the recovery page is up, later rebuilds leave its flow alone.
            if (auth.passwordRecovery() && !m_router.hasRoute(QStringLiteral("/reset-password")))
                m_router.resetTo(QStringLiteral("/reset-password"));
        });

    // A sign-out ends the business context and the team standing of that user, so the next
    // user (maybe staff on the same business) never starts with the previous user's rights.
    const QString userId = auth.userId();
    // A sign-out is the step from a non-empty id to an empty one, such as "u1" to "". On the first
    // pass no id is remembered, so starting without an account resets nothing and a guest keeps
    // the business.
    if (m_lastUserId && !m_lastUserId->isEmpty() && userId.isEmpty()) {
        // Forgetting the key lets the same user return to the same business and still get the full
        // onBusinessChanged work.
        m_lastBusinessKey.reset();
        if (m_hooks.endMemberLocation)
            m_hooks.endMemberLocation();
        queue([this, &business] {
            business.reset();
            m_holders.get<TeamService>().reset();
        });
    }
    // Stored before the early return below, so passes without an account are remembered too.
    m_lastUserId = userId;

    queue([this] {
        m_holders.get<ThemeProvider>().followPlatformBrightness(m_hooks.platformBrightness());
    });

    // A signed-in user whose phone still needs verification counts as not active: no platform
    // record, business load, link handling or business work happens yet.
    const bool active
        = auth.status() == AuthController::Status::Authenticated && !auth.phoneVerificationNeeded();
    if (!active) {
        // Without an account the user owns the business written under the account-less id;
        // permission gates must not treat them as staff without rights.
        const auto &current = business.currentBusiness();
        // The id is copied into the lambda because the current business may have changed by the
        // time it runs.
        if (auth.status() != AuthController::Status::Authenticated && current
            && current->userId == GuestModeService::guestUserId)
            queue([this, id = current->id] { m_holders.get<TeamService>().setGuestOwner(id); });
        return;
    }

    // The id survives a sign-out, so the same user coming straight back in this run is not
    // recorded again.
    if (m_recordedPlatformFor != userId) {
        m_recordedPlatformFor = userId;
        m_hooks.recordPlatform(userId);
    }
    // Only the initial status starts a load; a load that is running or has ended is not repeated
    // from here.
    if (business.status() == BusinessService::Status::Initial)
        queue([&business] {
            // A load queued by an earlier notification may have finished meanwhile.
            if (business.status() == BusinessService::Status::Initial)
                startInBackground(
                    business.loadBusinesses(false), QStringLiteral("⚠️ Business load error: "));
        });
    // Links wait for a current business, and every active pass that has one asks again.
    if (business.currentBusiness())
        queue([this] { m_hooks.processPendingLink(); });

    if (const auto &current = business.currentBusiness()) {
        // The owner's id is part of the key: a guest shop that moves into the new account
        // changes hands in place, and the standing must follow at once.
        const QString key
            = userId + QLatin1Char(':') + current->id + QLatin1Char(':') + current->userId;
        if (key != m_lastBusinessKey) {
            // Remembered before the work is queued, so further passes in the same frame see an
            // equal key and queue nothing.
            m_lastBusinessKey = key;
            // A business without a currency is treated as using "TRY" for its collection reminder.
            const QString currency
                = current->currency.isEmpty() ? QStringLiteral("TRY") : current->currency;
            queue([this, id = current->id, currency] { onBusinessChanged(id, currency); });
        }
    }
}

void RootApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Kept even when the lifecycle stays the same, because the next visibility change is combined
    // with it. If a minimised window's application then turns inactive, the result is still paused
    // and nothing runs twice.
    m_appState = state;
    const LifecycleState next = lifecycleStateFor(m_appState, m_windowVisibility);
    if (next != m_lifecycle)
        handleLifecycleChange(next);
}

void RootApp::setWindowVisibility(int visibility)
{
    const auto value = QWindow::Visibility(visibility);
    if (value == m_windowVisibility)
        return;
    m_windowVisibility = value;
    Q_EMIT windowVisibilityChanged();
    const LifecycleState next = lifecycleStateFor(m_appState, m_windowVisibility);
    if (next != m_lifecycle)
        handleLifecycleChange(next);
}

void RootApp::handleLifecycleChange(LifecycleState state)
{
    // Set before the steps run, so a change arriving during them is compared with the new state.
    m_lifecycle = state;
    // Each step is shielded on its own: an unset hook is skipped and an exception is logged, so a
    // failed sync pause does not stop the lock from noting its time.
    const auto run = [](const std::function<void()> &step, const char *what) {
        if (!step)
            return;
        try {
            step();
        } catch (...) {
            logLine(QStringLiteral("⚠️ ") + QString::fromUtf8(what) + QStringLiteral(": ")
                + exceptionText());
        }
    };
    const auto &current = m_holders.get<BusinessService>().currentBusiness();
    switch (state) {
    case LifecycleState::paused:
        run(m_hooks.pauseRealtime, "Canlı eşitleme duraklatılamadı");
        run(m_hooks.noteLockPaused, "Uygulama kilidi zamanı not edilemedi");
        run(m_hooks.pauseMemberLocation, "Konum paylaşımı durdurulamadı");
        if (current) {
            // This hook and the next are called without a test, so a custom table must set both.
            startInBackground(m_hooks.scheduleDailyLogReminders(current->id),
                QStringLiteral("❌ Günlük kayıt hatırlatması kurulamadı: "));
            startInBackground(m_hooks.cancelTutorialNotifications(),
                QStringLiteral("⚠️ Öğretici bildirim kurulamadı: "),
                BackgroundFailure::line);
        }
        return;
    // Also reached when a window merely regains focus (inactive to resumed), so the resume hooks
    // must cope with having had no pause before them.
    case LifecycleState::resumed:
        // Asks each window for a new frame, since what it last drew may be out of date.
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            for (QWindow *window : gui->topLevelWindows())
                window->requestUpdate();
        run(m_hooks.resumeRealtime, "Canlı eşitleme sürdürülemedi");
        run(m_hooks.checkLockResume, "Uygulama kilidi denetlenemedi");
        if (current && m_hooks.resumeMemberLocation)
            startInBackground(m_hooks.resumeMemberLocation(current->id),
                QStringLiteral("⚠️ Konum paylaşımı sürdürülemedi: "),
                BackgroundFailure::line);
        return;
    // lifecycleStateFor() never returns detached or hidden; they are listed so that the switch
    // covers the whole enum.
    case LifecycleState::detached:
    case LifecycleState::inactive:
    case LifecycleState::hidden:
        return;
    }
}

// Starts six independent tasks without waiting for one before starting the next, so none may rely
// on another having finished. Each has its own failure text. The hooks are called untested and
// must all be set.
void RootApp::onBusinessChanged(const QString &businessId, const QString &currency)
{
    startInBackground(m_hooks.scheduleCollectionReminder(businessId, currency),
        QStringLiteral("⚠️ Tahsilat hatırlatması hatası: "));
    startInBackground(m_hooks.scheduleDailyLogReminders(businessId),
        QStringLiteral("❌ Günlük kayıt hatırlatması kurulamadı: "));
    startInBackground(m_hooks.cancelOldReminderNotifications(),
        QStringLiteral("❌ Hatırlatıcı iptal edilemedi: "));
    startInBackground(m_hooks.cancelTutorialNotifications(),
        QStringLiteral("⚠️ Öğretici bildirim kurulamadı: "), BackgroundFailure::line);
    // Loads the user's standing in the new business, which replaces what a sign-out reset or a
    // guest's ownership left behind.
    startInBackground(m_holders.get<TeamService>().load(businessId),
        QStringLiteral("⚠️ Ekip rolü okunamadı: "));
    startInBackground(m_hooks.resumeMemberLocation(businessId),
        QStringLiteral("⚠️ Konum paylaşımı sürdürülemedi: "), BackgroundFailure::line);
}

} // namespace kp
