#include "features/auth/auth_controller.h"

#include "core/analytics_service.h"
#include "core/log.h"
#include "core/phone_format.h"
#include "core/translation_service.h"
#include "features/auth/account_deletion.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/session_functions.h"
#include "features/auth/sign_out_guard.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kp {

namespace {

QString eventName(AuthEvent event)
{
    switch (event) {
    case AuthEvent::initialSession:
        return QStringLiteral("initialSession");
    case AuthEvent::signedIn:
        return QStringLiteral("signedIn");
    case AuthEvent::signedOut:
        return QStringLiteral("signedOut");
    case AuthEvent::tokenRefreshed:
        return QStringLiteral("tokenRefreshed");
    case AuthEvent::userUpdated:
        return QStringLiteral("userUpdated");
    case AuthEvent::passwordRecovery:
        return QStringLiteral("passwordRecovery");
    }
    return QString();
}

} // namespace

QString toString(AuthStatus status)
{
    static const std::array<QString, 6> names
        = { QStringLiteral("initial"), QStringLiteral("loading"), QStringLiteral("authenticated"),
              QStringLiteral("unauthenticated"), QStringLiteral("emailNotVerified"),
              QStringLiteral("error") };
    return QStringLiteral("AuthStatus.") + names[size_t(status)];
}

AuthController::Collaborators AuthController::defaultCollaborators()
{
    Collaborators c;
    c.backend = []() -> BackendClient & { return BackendClient::instance(); };
    c.guestMode = []() -> GuestModeService & { return GuestModeService::instance(); };
    return c;
}

AuthController::AuthController(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    m_status = AuthStatus::Loading;
    m_signals.track();
    BackendClient &backend = m_c.backend();
    connect(&backend, &BackendClient::authStateChanged, this, &AuthController::onAuthStateChange);
    connect(&backend, &BackendClient::authStreamError, this, [this](const QString &error) {
        // A broken stream never drops the stored session; it only ends the wait at start.
        logLine(QStringLiteral("🔄 Auth akışı hatası (oturum korunuyor): ") + error);
        if (!m_initialised)
            initialiseFromCurrentSession();
    });
    if (!backend.isConfigured()) {
        // Without a backend no event will ever come: the state settles right after creation,
        // as the first event of a real backend would, so whoever created the controller first
        // sees it loading (the root then opens the splash, which checks for guest use).
        QTimer::singleShot(0, this, &AuthController::initialiseFromCurrentSession);
        return;
    }
    if (backend.initialSessionReported()) {
        // The client restored its session before this holder existed: its first event is gone,
        // the current session is the first state.
        QTimer::singleShot(0, this, &AuthController::initialiseFromCurrentSession);
        return;
    }
    QPointer<AuthController> self(this);
    m_initTimer = m_c.clock->schedule(initFallbackMs, [self] {
        if (self) {
            self->m_initTimer.reset();
            self->initialiseFromCurrentSession();
        }
    });
}

AuthController::~AuthController()
{
    if (m_initTimer)
        m_c.clock->cancel(*m_initTimer);
}

AnalyticsService &AuthController::analytics() const
{
    return m_c.analytics ? *m_c.analytics : AnalyticsService::instance();
}

bool AuthController::isSignedIn() const
{
    return m_c.backend().currentSession().has_value();
}

// ---- state functions -----------------------------------------------------------------------

void AuthController::clearError()
{
    m_errorMessage.clear();
    if (m_status == AuthStatus::Error)
        m_status = m_user ? AuthStatus::Authenticated : AuthStatus::Unauthenticated;
}

void AuthController::dismissError()
{
    clearError();
    m_signals.publish();
}

void AuthController::setError(const QString &message)
{
    m_errorMessage = message;
    m_status = AuthStatus::Error;
    m_signals.publish();
}

void AuthController::setLoading(bool loading)
{
    m_isLoading = loading;
    m_signals.publish();
}

void AuthController::clearSessionLost()
{
    m_sessionLost = false;
}

void AuthController::clearPasswordRecovery()
{
    m_passwordRecovery = false;
    m_signals.publish();
}

// ---- the auth stream -----------------------------------------------------------------------

void AuthController::completeInitialisation()
{
    if (m_initialised)
        return;
    if (m_initTimer) {
        m_c.clock->cancel(*m_initTimer);
        m_initTimer.reset();
    }
    m_initialised = true;
    emit initialised();
}

void AuthController::initialiseFromCurrentSession()
{
    if (m_initialised)
        return;
    const std::optional<BackendSession> session = m_c.backend().currentSession();
    m_user = session;
    m_status = session ? AuthStatus::Authenticated : AuthStatus::Unauthenticated;
    m_isLoading = false;
    completeInitialisation();
    m_signals.publish();
}

void AuthController::onAuthStateChange(
    AuthEvent event, const std::optional<BackendSession> &session)
{
    logLine(QStringLiteral("🔄 Auth Event: ") + eventName(event) + QStringLiteral(", hasSession: ")
        + (session ? QStringLiteral("true") : QStringLiteral("false")));
    if (event == AuthEvent::passwordRecovery)
        m_passwordRecovery = true;

    if (!session) {
        if (event != AuthEvent::initialSession && event != AuthEvent::signedOut) {
            // A refresh or update without a session says nothing about the state.
            if (event == AuthEvent::passwordRecovery)
                m_signals.publish();
            return;
        }
        logLine(QStringLiteral("🔄 Auth State Changed: Unauthenticated (event: ") + eventName(event)
            + QStringLiteral(")"));
        if (event == AuthEvent::signedOut && m_status == AuthStatus::Authenticated && !m_signingOut
            && !m_deletingAccount)
            m_sessionLost = true;
        m_user.reset();
        m_status = AuthStatus::Unauthenticated;
        m_isLoading = false;
        analytics().reset();
    } else {
        m_user = session;
        resolvePhoneVerification(*session);
        m_status = AuthStatus::Authenticated;
        m_isLoading = false;
        clearError();
        analytics().setUser(session->userId);
        if (!m_guestMigrationDeferred) {
            QCoro::Task<void> moving = startGuestMigration(session->userId);
            Q_UNUSED(moving); // runs on; the controller does not wait for it
        }
    }
    completeInitialisation();
    m_signals.publish();
}

QCoro::Task<void> AuthController::waitUntilInitialised()
{
    if (m_initialised)
        co_return;
    auto waiting = qCoro(this, &AuthController::initialised);
    co_await waiting;
}

void AuthController::resolvePhoneVerification(const BackendSession &user)
{
    const std::optional<QString> email
        = user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email);
    if (!isPhoneSignupEmail(email, m_c.phoneSignupDomain))
        return;
    const std::optional<QString> number
        = toSmsPhone(phoneFromSignupEmail(email, m_c.phoneSignupDomain));
    if (!number)
        return;
    const std::optional<QString> phone
        = user.phone.isEmpty() ? std::nullopt : std::optional<QString>(user.phone);
    const bool same = isSamePhone(phone, number);
    m_otpSent = false;
    if (same && user.phoneConfirmedAt) {
        m_pendingPhone.reset();
        m_phoneVerificationNeeded = false;
        m_otpIsSms = false;
        return;
    }
    m_pendingPhone = number;
    m_phoneVerificationNeeded = true;
    m_otpIsSms = same;
}

// ---- wrong-password lock -------------------------------------------------------------------

void AuthController::registerFailedAttempt()
{
    ++m_failedAttempts;
    if (m_failedAttempts <= freeFailedAttempts)
        return;
    const int doublings = std::min(m_failedAttempts - (freeFailedAttempts + 1), 10);
    const qint64 lockMs = std::min(firstLockMs << doublings, longestLockMs);
    m_lockUntilMs = m_c.clock->nowMs() + lockMs;
}

bool AuthController::checkThrottle()
{
    if (!m_lockUntilMs)
        return true;
    const qint64 leftMs = *m_lockUntilMs - m_c.clock->nowMs();
    if (leftMs <= 0)
        return true;
    const qint64 remaining = leftMs / 1000;
    if (remaining < 59) {
        setError(
            translate(QStringLiteral("Çok fazla hatalı deneme. {0} saniye sonra tekrar deneyin."),
                { remaining + 1 }));
    } else {
        const qint64 minutes = (remaining + 1 + 59) / 60;
        setError(
            translate(QStringLiteral("Çok fazla hatalı deneme. {0} dakika sonra tekrar deneyin."),
                { minutes }));
    }
    return false;
}

void AuthController::resetThrottle()
{
    m_failedAttempts = 0;
    m_lockUntilMs.reset();
}

// ---- guest migration -----------------------------------------------------------------------

QCoro::Task<void> AuthController::startGuestMigration(QString userId)
{
    if (m_migrationRunning) {
        auto finishing = qCoro(this, &AuthController::guestMigrationFinished);
        co_await finishing;
        co_return;
    }
    QCoro::Task<void> running = runGuestMigration(userId);
    co_await running;
}

QCoro::Task<void> AuthController::runGuestMigration(QString userId)
{
    QPointer<AuthController> self(this);
    m_migrationRunning = true;
    QCoro::Task<void> moving = m_c.guestMode().migrateIfNeeded(userId);
    co_await moving; // never fails: every step answers a Result
    if (!self)
        co_return;
    m_migrationRunning = false;
    emit guestMigrationFinished();
}

// ---- sign-out and account deletion -------------------------------------------------------

SignOutGuard &AuthController::signOutGuard()
{
    if (!m_signOutGuard) {
        SignOutGuard::Collaborators c = SignOutGuard::defaultCollaborators();
        c.backend = m_c.backend;
        m_signOutGuard = std::make_unique<SignOutGuard>(*this, std::move(c));
    }
    return *m_signOutGuard;
}

AccountDeletion &AuthController::accountDeletion()
{
    if (!m_accountDeletion) {
        AccountDeletion::Collaborators c = AccountDeletion::defaultCollaborators();
        c.backend = m_c.backend;
        c.clock = m_c.clock;
        m_accountDeletion = std::make_unique<AccountDeletion>(*this, std::move(c));
    }
    return *m_accountDeletion;
}

void AuthController::setSignOutGuard(std::unique_ptr<SignOutGuard> guard)
{
    m_signOutGuard = std::move(guard);
}

void AuthController::setAccountDeletion(std::unique_ptr<AccountDeletion> deletion)
{
    m_accountDeletion = std::move(deletion);
}

QCoro::Task<bool> AuthController::signOutGuarded(bool force)
{
    QCoro::Task<bool> running = signOutGuard().signOutGuarded(force);
    co_return co_await running;
}

QCoro::Task<bool> AuthController::finishSessionCleanup()
{
    QCoro::Task<bool> running = signOutGuard().finishSessionCleanup();
    co_return co_await running;
}

QCoro::Task<bool> AuthController::deleteAccount(
    std::optional<QString> description, std::optional<QString> reasonCode)
{
    QCoro::Task<bool> running
        = accountDeletion().deleteAccount(std::move(description), std::move(reasonCode));
    co_return co_await running;
}

void AuthController::finishSignedOut()
{
    m_user.reset();
    m_status = AuthStatus::Unauthenticated;
    m_isLoading = false;
    // Nothing of an unfinished sign-up or code step outlives the session.
    m_pendingSignupPassword.reset();
    m_pendingPhone.reset();
    m_phoneVerificationNeeded = false;
    m_otpSent = false;
    m_signals.publish();
}

} // namespace kp
