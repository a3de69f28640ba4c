/*
 * Keeps the app's sign-in state (user, status, loading flag, error text) and changes it from two
 * sides: events of the backend client arrive in onAuthStateChange, and the sign-in, sign-up, code
 * and password operations write their own results. An operation raises the loading flag with
 * beginOperation, waits for the repository, and closes with finishOperation or failOperation;
 * listeners are told through m_signals.publish(). Wrong passwords feed a growing lock that
 * password operations check first. Sign-out and account deletion are passed on to helper objects,
 * which write their progress back here.
 */
#include "features/auth/auth_controller.h"

#include "core/analytics_service.h"
#include "core/log.h"
#include "core/phone_format.h"
#include "core/secure_store.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "features/auth/account_deletion.h"
#include "features/auth/auth_error_mapping.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/session_functions.h"
#include "features/auth/sign_out_guard.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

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
    // The status number is used as the index, so the names must stay in the order of the
    // AuthStatus enumerators and a new status needs its name here.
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

// The repository is built from m_c, not from the parameter, which has been moved from by then.
// This needs m_c to be declared before m_repository in the class.
AuthController::AuthController(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_repository(AuthRepository::Collaborators { m_c.backend, m_c.pendingUploads })
{
    m_status = AuthStatus::Loading;
    m_signals.track();
    BackendClient &backend = m_c.backend();
    connect(&backend, &BackendClient::authStateChanged, this, &AuthController::onAuthStateChange);
    connect(&backend, &BackendClient::authStreamError, this, [this](const QString &error) {
        // A broken stream never drops the stored session; it only ends the wait at start.
        logLine(QStringLiteral("🔄 Auth akışı hatası (oturum korunuyor): ") + error);
        // Before the first event an error counts as the answer to the start: the stored session,
        // if there is one, decides the state. Later errors are only logged.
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
    // Used when the first event is still to come. Whichever is first, event or timer, settles the
    // state. The handle is dropped before initialising because the timer has already fired and
    // completeInitialisation would otherwise cancel it.
    m_initTimer = m_c.clock->schedule(initFallbackMs, [self] {
        if (self) {
            self->m_initTimer.reset();
            self->initialiseFromCurrentSession();
        }
    });
}

// The clock would otherwise keep a callback for a controller that no longer exists.
AuthController::~AuthController()
{
    if (m_initTimer)
        m_c.clock->cancel(*m_initTimer);
}

AnalyticsService &AuthController::analytics() const
{
    return m_c.analytics ? *m_c.analytics : AnalyticsService::instance();
}

// Asks the client, not m_user, so the answer can briefly differ from the status while an event or
// an operation is still being worked on.
bool AuthController::isSignedIn() const
{
    return m_c.backend().currentSession().has_value();
}

// ---- state functions -----------------------------------------------------------------------

void AuthController::clearError()
{
    // Does not publish, so callers can change more state and tell listeners once; dismissError is
    // the variant that publishes. The status is touched only when it is Error, and the held user
    // decides what it returns to.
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
    // Leaves the loading flag as it is. An operation that is already running ends through
    // failOperation, which lowers the flag too.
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
    // Takes effect once. The flag is set before the signal goes out, so code woken by it, such as
    // waitUntilInitialised, already finds the controller initialised.
    if (m_initialised)
        return;
    if (m_initTimer) {
        m_c.clock->cancel(*m_initTimer);
        m_initTimer.reset();
    }
    m_initialised = true;
    emit initialised();
}

// Does nothing once an event has settled the state, so a late timer cannot overwrite it. Unlike an
// event with a session, this path does not set the analytics user or start the guest migration.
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
    // Noted before the session is looked at, because the recovery counts even when the event
    // carries none.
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
        // A sign-out nobody asked for, while signed in, means the session was lost. This has to be
        // decided before the status is overwritten below. The two flags keep an ordinary sign-out
        // and an account deletion from being taken for a loss.
        if (event == AuthEvent::signedOut && m_status == AuthStatus::Authenticated && !m_signingOut
            && !m_deletingAccount)
            m_sessionLost = true;
        m_user.reset();
        m_status = AuthStatus::Unauthenticated;
        m_isLoading = false;
        if (event == AuthEvent::signedOut)
            m_pendingSignupPassword.reset(); // nothing of a signed-out account stays in memory
        analytics().reset();
    } else {
        // Reached by each event that carries a session, token refreshes included, so everything in
        // this branch must bear being repeated. The status is set before clearError, which then
        // only has the old message left to remove.
        m_user = session;
        resolvePhoneVerification(*session);
        m_status = AuthStatus::Authenticated;
        m_isLoading = false;
        clearError();
        analytics().setUser(session->userId);
        // While the migration is deferred, the event changes the state but moves no guest data.
        if (!m_guestMigrationDeferred) {
            QCoro::Task<void> moving = startGuestMigration(session->userId);
            Q_UNUSED(moving); // runs on; the controller does not wait for it
        }
    }
    // The first event that gets this far also cancels the fallback timer. The early return above
    // leaves the timer running, since such an event decided nothing.
    completeInitialisation();
    m_signals.publish();
}

QCoro::Task<void> AuthController::waitUntilInitialised()
{
    if (m_initialised)
        co_return;
    auto waiting = nextSignal(this, &AuthController::initialised);
    co_await waiting;
}

// Applies to accounts whose e-mail was made from a phone number; others return early with the
// fields untouched. The number read from the e-mail is compared with the account's phone. Same and
// confirmed: nothing is left to verify. Same but unconfirmed: a plain SMS code is needed.
// Different or missing: the number has to be set through a phone change.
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
    // Decides later how the code is requested and which type it is checked as, in
    // sendPhoneVerificationCode and verifyPhoneCode.
    m_otpIsSms = same;
}

// ---- wrong-password lock -------------------------------------------------------------------

void AuthController::registerFailedAttempt()
{
    ++m_failedAttempts;
    if (m_failedAttempts <= freeFailedAttempts)
        return;
    // The first attempt past the free ones locks for firstLockMs, the next for twice that, then
    // four times. The cap of 10 doublings (1024 times) keeps the shift bounded however many
    // attempts follow, and longestLockMs limits the result.
    const int doublings = std::min(m_failedAttempts - (freeFailedAttempts + 1), 10);
    const qint64 lockMs = std::min(firstLockMs << doublings, longestLockMs);
    m_lockUntilMs = m_c.clock->nowMs() + lockMs;
}

bool AuthController::checkThrottle()
{
    if (!m_lockUntilMs)
        return true;
    const qint64 leftMs = *m_lockUntilMs - m_c.clock->nowMs();
    // An expired lock lets the attempt through but keeps the count, so the next wrong password
    // locks for longer. The count goes back to zero in resetThrottle, after an accepted sign-in or
    // a changed password.
    if (leftMs <= 0)
        return true;
    // The time shown is rounded up so that nobody is told to return too early. With 30,500 ms left
    // the whole seconds are 30 and the text says 31 seconds.
    const qint64 remaining = leftMs / 1000;
    if (remaining < 59) {
        setError(
            translate(QStringLiteral("Çok fazla hatalı deneme. {0} saniye sonra tekrar deneyin."),
                { remaining + 1 }));
    } else {
        // Whole minutes, rounded up: 59 seconds left gives 119 / 60 = 1 minute, and 60 seconds
        // left gives 120 / 60 = 2 minutes.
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
    // Events with a session can follow each other quickly. A call made while a migration runs
    // starts no second one and just waits for the running one to end.
    if (m_migrationRunning) {
        auto finishing = nextSignal(this, &AuthController::guestMigrationFinished);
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
    // Lowered before the signal, so a listener that starts another migration is not turned into a
    // waiter for one that has ended.
    m_migrationRunning = false;
    emit guestMigrationFinished();
}

// ---- sign-out and account deletion -------------------------------------------------------

SignOutGuard &AuthController::signOutGuard()
{
    // Built at first use with the controller's own backend, so a replaced backend reaches the
    // guard too. One set beforehand through setSignOutGuard is kept.
    if (!m_signOutGuard) {
        SignOutGuard::Collaborators c = SignOutGuard::defaultCollaborators();
        c.backend = m_c.backend;
        m_signOutGuard = std::make_unique<SignOutGuard>(*this, std::move(c));
    }
    return *m_signOutGuard;
}

AccountDeletion &AuthController::accountDeletion()
{
    // Takes over the clock as well as the backend, so the wait for the deletion reason runs on the
    // same clock as the rest of the controller.
    if (!m_accountDeletion) {
        AccountDeletion::Collaborators c = AccountDeletion::defaultCollaborators();
        c.backend = m_c.backend;
        c.clock = m_c.clock;
        m_accountDeletion = std::make_unique<AccountDeletion>(*this, std::move(c));
    }
    return *m_accountDeletion;
}

// The previous guard is destroyed here, so this must not be called while one of its coroutines is
// still waiting. A null guard makes the next use build the default one.
void AuthController::setSignOutGuard(std::unique_ptr<SignOutGuard> guard)
{
    m_signOutGuard = std::move(guard);
}

// The same holds as for the guard: a deletion that is still running would resume on a destroyed
// object.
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

namespace kp {

// ---- sign-in operations --------------------------------------------------------------------
//
// Every operation checks after each wait that the controller still exists and stops silently
// when it does not. Passwords and codes are handed on, never logged nor put into a message.

namespace {

// One event name for sign-ups by e-mail, by phone and by SMS code, so they are counted together.
const QString kSignUpDone = QStringLiteral("kayit_tamamlandi");

QString invalidNumberMessage()
{
    return translate(QStringLiteral("Geçerli bir cep numarası girin"));
}

// An unknown account counts like a wrong password, so trying many addresses runs into the lock
// too. Other failures, such as a lost connection, do not count.
bool isWrongPassword(const AppException &failure)
{
    return failure.hasCode(QStringLiteral("invalid_credentials"))
        || failure.hasCode(QStringLiteral("user_not_found"));
}

} // namespace

// Each call needs a matching finishOperation or failOperation, or the loading flag stays up. The
// exception is a controller that was destroyed during the wait.
void AuthController::beginOperation()
{
    m_isLoading = true;
    clearError();
    m_signals.publish();
}

void AuthController::failOperation(const QString &message)
{
    m_errorMessage = message;
    m_status = AuthStatus::Error;
    m_isLoading = false;
    m_signals.publish();
}

void AuthController::finishOperation()
{
    m_isLoading = false;
    m_signals.publish();
}

void AuthController::countWrongPassword(const AppException &failure)
{
    if (isWrongPassword(failure))
        registerFailedAttempt();
}

// Lets a sign-in start only when the cleanup of an earlier session reports success; without a
// cleanup function the way is open. Callers run it before beginOperation, so a closed gate leaves
// no loading flag behind, and they set no message of their own for it.
QCoro::Task<bool> AuthController::passCleanupGate()
{
    if (!m_c.finishSessionCleanup)
        co_return true;
    auto gate = m_c.finishSessionCleanup();
    const bool open = co_await gate;
    co_return open;
}

QCoro::Task<void> AuthController::acceptSignIn(BackendSession user)
{
    QPointer<AuthController> self(this);
    resetThrottle();
    // User and status are set before the write, and a failed write is only logged: the sign-in
    // stands even if the id could not be stored.
    m_user = user;
    m_status = AuthStatus::Authenticated;
    // The shared pointer is copied into the coroutine's frame so that the store outlives the write
    // even if the controller does not.
    std::shared_ptr<SecureStore> store = m_c.secureStore;
    SecureStore &target = store ? *store : SecureStore::instance();
    auto storing = target.write(QStringLiteral("user_id"), user.userId);
    const Result<> stored = co_await storing;
    if (stored.isFailure())
        logLine(QStringLiteral("user_id kaydedilemedi: ") + stored.failure().message());
    if (self)
        finishOperation();
}

QCoro::Task<std::optional<QString>> AuthController::numberPastGate(QString phoneText)
{
    QPointer<AuthController> self(this);
    const std::optional<QString> number = toSmsPhone(phoneText);
    // The number is checked before the gate, so a mistyped one gets its message without a cleanup
    // being run. The caller cannot tell a bad number from a closed gate, but in both cases it just
    // stops.
    if (!number) {
        setError(invalidNumberMessage());
        co_return std::nullopt;
    }
    auto gate = passCleanupGate();
    const bool open = co_await gate;
    if (!self || !open)
        co_return std::nullopt;
    co_return number;
}

QCoro::Task<bool> AuthController::concludePasswordSignIn(Result<BackendSession> result)
{
    QPointer<AuthController> self(this);
    if (result.isFailure()) {
        countWrongPassword(result.failure());
        failOperation(result.failure().message());
        co_return false;
    }
    auto accepting = acceptSignIn(result.value());
    co_await accepting;
    // False when the controller went away while the user id was being stored.
    co_return bool(self);
}

QCoro::Task<bool> AuthController::signInWithEmail(QString email, QString password)
{
    QPointer<AuthController> self(this);
    // Comes first, so that during a lock neither the cleanup nor the request is started.
    if (!checkThrottle())
        co_return false;
    auto gate = passCleanupGate();
    const bool open = co_await gate;
    if (!self || !open)
        co_return false;
    beginOperation();
    auto signingIn = m_repository.signInWithEmail(email, password);
    const Result<BackendSession> result = co_await signingIn;
    if (!self)
        co_return false;
    // Handled before concludePasswordSignIn, which would turn it into an error. The kept address
    // is what verifyEmailCode and resendVerificationEmail work with.
    if (result.isFailure() && result.failure().hasCode(QStringLiteral("email_not_verified"))) {
        // Not an error: the address still waits for its code.
        m_pendingVerificationEmail = email;
        m_status = AuthStatus::EmailNotVerified;
        finishOperation();
        co_return false;
    }
    auto concluding = concludePasswordSignIn(result);
    const bool signedIn = co_await concluding;
    co_return signedIn;
}

QCoro::Task<bool> AuthController::signInWithPhone(QString password, QString phoneText)
{
    QPointer<AuthController> self(this);
    if (!checkThrottle())
        co_return false;
    auto checking = numberPastGate(phoneText);
    const std::optional<QString> number = co_await checking;
    if (!self || !number)
        co_return false;
    beginOperation();
    auto signingIn = m_repository.signInWithPhone(*number, password);
    Result<BackendSession> result = co_await signingIn;
    if (!self)
        co_return false;

    const std::optional<QString> legacyEmail
        = phoneSignupEmailFor(phoneText, m_c.phoneSignupDomain);
    if (result.isFailure() && legacyEmail
        && (isWrongPassword(result.failure())
            || result.failure().hasCode(QStringLiteral("phone_not_confirmed")))) {
        // An older account opened by phone signs in under the number's sign-up e-mail.
        m_linkingLegacyPhoneAccount = true;
        auto legacy = m_repository.signInWithEmail(*legacyEmail, password);
        // Replaces the first result, so message and counting follow the second try. Two refused
        // requests therefore count as one failed attempt.
        result = co_await legacy;
        if (!self)
            co_return false;
        if (result.isSuccess()) {
            // The account may already carry this number without its confirmation, in which case a
            // code is enough. With another number or none, the number has to be set through a
            // phone change. Either way a code is requested here, and a failure to do so does not
            // undo the sign-in.
            const QString phone = result.value().phone;
            const bool same = isSamePhone(
                phone.isEmpty() ? std::nullopt : std::optional<QString>(phone), number);
            Result<> linked = Success();
            if (same) {
                auto sending = m_repository.sendPhoneCode(*number, false);
                linked = co_await sending;
            } else {
                auto changing = m_repository.startPhoneChange(*number);
                const Result<BackendSession> changed = co_await changing;
                linked = changed.isSuccess() ? Result<>(Success()) : Failure(changed.failure());
            }
            if (!self)
                co_return false;
            if (linked.isSuccess()) {
                // The same fields that resolvePhoneVerification fills, except that the code counts
                // as sent already, so the user can enter it without asking for one.
                m_pendingPhone = number;
                m_phoneVerificationNeeded = true;
                m_otpIsSms = same;
                m_otpSent = true;
            } else {
                logLine(
                    QStringLiteral("Eski telefon hesabı giriş yaptı fakat telefon bağlanamadı: ")
                    + linked.failure().code().value_or(QString()));
            }
        }
        m_linkingLegacyPhoneAccount = false;
    }
    auto concluding = concludePasswordSignIn(result);
    const bool signedIn = co_await concluding;
    co_return signedIn;
}

QCoro::Task<bool> AuthController::signUpWithEmail(QString email, QString password)
{
    QPointer<AuthController> self(this);
    auto gate = passCleanupGate();
    const bool open = co_await gate;
    if (!self || !open)
        co_return false;
    // Cleared for each new try, so the flag speaks of the latest sign-up only.
    m_emailAlreadyInUse = false;
    beginOperation();
    auto signingUp = m_repository.signUpWithEmail(email, password);
    const Result<std::optional<BackendSession>> result = co_await signingUp;
    if (!self)
        co_return false;
    if (result.isFailure()) {
        const AppException &failure = result.failure();
        m_emailAlreadyInUse = failure.hasCode(QStringLiteral("email_already_in_use"));
        analytics().logEvent(QStringLiteral("kayit_basarisiz"),
            { { QStringLiteral("kod"), failure.code().value_or(QStringLiteral("bilinmiyor")) } });
        failOperation(failure.message());
        co_return false;
    }
    // Success without a session means the address must be confirmed first. The function still
    // answers true then: true stands for an accepted sign-up, not for a signed-in user.
    if (!result.value()) {
        m_pendingVerificationEmail = email.trimmed();
        m_status = AuthStatus::EmailNotVerified;
    } else {
        // The client's current session is preferred because it may be newer than the one in the
        // answer, which is the fallback.
        m_user = m_c.backend().currentSession().value_or(*result.value());
        m_status = AuthStatus::Authenticated;
        m_pendingVerificationEmail.reset();
    }
    // Logged even when the code is still outstanding. The phone sign-up instead logs it once there
    // is a session.
    analytics().logEvent(kSignUpDone);
    finishOperation();
    co_return true;
}

QCoro::Task<bool> AuthController::signUpWithPhone(QString password, QString phoneText)
{
    QPointer<AuthController> self(this);
    auto checking = numberPastGate(phoneText);
    const std::optional<QString> number = co_await checking;
    if (!self || !number)
        co_return false;
    m_emailAlreadyInUse = false;
    beginOperation();
    auto signingUp = m_repository.signUpWithPhone(*number, password);
    const Result<std::optional<BackendSession>> result = co_await signingUp;
    if (!self)
        co_return false;
    if (result.isFailure()) {
        const AppException &failure = result.failure();
        m_emailAlreadyInUse = failure.hasCode(QStringLiteral("email_already_in_use"));
        // The repository's failure speaks of an e-mail address in use, which means nothing to
        // someone who typed a number, so this case gets its own text.
        failOperation(m_emailAlreadyInUse
                ? translate(QStringLiteral("Bu numarayla zaten bir hesap var. Giriş yapın; "
                                           "şifrenizi hatırlamıyorsanız \"Şifremi Unuttum\"a "
                                           "dokunun."))
                : failure.message());
        co_return false;
    }
    if (!result.value()) {
        m_pendingPhone = number;
        // Kept in memory until the code is confirmed, when verifyPhoneSignUpCode writes it to the
        // account. A sign-out or abandonPhoneSignUp drops it earlier.
        m_pendingSignupPassword = password;
        m_status = AuthStatus::Unauthenticated;
    } else {
        m_pendingPhone.reset();
        m_pendingSignupPassword.reset();
        m_user = m_c.backend().currentSession().value_or(*result.value());
        m_status = AuthStatus::Authenticated;
        analytics().logEvent(kSignUpDone);
    }
    finishOperation();
    co_return true;
}

// Wraps one repository call in the loading flag and error handling. An empty answer means either a
// failure, already shown, or a controller that is gone, so the caller must return without touching
// a member. With a value the controller still exists and the loading flag is still up: the caller
// sets its state and then calls finishOperation, so listeners see both changes together. Being
// defined here, the template can be used from this file only.
template <typename T>
QCoro::Task<std::optional<T>> AuthController::runCall(QCoro::Task<Result<T>> call)
{
    QPointer<AuthController> self(this);
    beginOperation();
    const Result<T> result = co_await call;
    if (!self)
        co_return std::nullopt;
    if (result.isFailure()) {
        failOperation(result.failure().message());
        co_return std::nullopt;
    }
    co_return result.value();
}

// The same contract for calls that return no value: true promises that the controller still
// exists, which is why callers may go on without a check of their own.
QCoro::Task<bool> AuthController::runCall(QCoro::Task<Result<>> call)
{
    QPointer<AuthController> self(this);
    beginOperation();
    const Result<> result = co_await call;
    if (!self)
        co_return false;
    if (result.isFailure()) {
        failOperation(result.failure().message());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> AuthController::resendVerificationEmail()
{
    if (!m_pendingVerificationEmail) {
        setError(translate(QStringLiteral("E-posta adresi bulunamadı")));
        co_return false;
    }
    auto running = runCall(m_repository.resendSignupEmail(*m_pendingVerificationEmail));
    const bool done = co_await running;
    if (done)
        finishOperation();
    co_return done;
}

QCoro::Task<bool> AuthController::verifyEmailCode(QString code)
{
    if (!m_pendingVerificationEmail) {
        setError(translate(QStringLiteral("E-posta adresi bulunamadı")));
        co_return false;
    }
    auto running = runCall(m_repository.verifyEmailCode(*m_pendingVerificationEmail, code));
    const std::optional<BackendSession> user = co_await running;
    if (!user)
        co_return false;
    m_user = user;
    m_status = AuthStatus::Authenticated;
    m_pendingVerificationEmail.reset();
    finishOperation();
    co_return true;
}

QCoro::Task<bool> AuthController::sendPasswordResetEmail(QString email)
{
    auto running = runCall(m_repository.sendPasswordResetEmail(email));
    const bool done = co_await running;
    if (done)
        finishOperation();
    co_return done;
}

QCoro::Task<bool> AuthController::resendPhoneCode()
{
    // Answers false without a message, as no code step is open.
    if (!m_pendingPhone)
        co_return false;
    auto running = runCall(m_repository.resendPhoneCode(*m_pendingPhone));
    const bool done = co_await running;
    if (done)
        finishOperation();
    co_return done;
}

QCoro::Task<bool> AuthController::sendPhoneVerificationCode()
{
    if (!m_phoneVerificationNeeded || !m_pendingPhone)
        co_return false;
    bool done = false;
    // The request must fit the account: a plain SMS code when the number is already on it, a phone
    // change otherwise. verifyPhoneCode chooses the code type by the same flag.
    if (m_otpIsSms) {
        auto running = runCall(m_repository.sendPhoneCode(*m_pendingPhone, false));
        done = co_await running;
    } else {
        auto running = runCall(m_repository.startPhoneChange(*m_pendingPhone));
        const std::optional<BackendSession> changed = co_await running;
        done = changed.has_value();
    }
    if (!done)
        co_return false;
    // Set only after success, so a failed request does not lead to waiting for a code that was
    // never sent.
    m_otpSent = true;
    finishOperation();
    co_return true;
}

// Shared by the phone sign-up and the SMS sign-in, which differ in the number they pass. The
// number is taken by value, so a change of the member during the wait does not matter. On success
// the loading flag is left up for the caller.
QCoro::Task<std::optional<BackendSession>> AuthController::checkSmsCode(
    std::optional<QString> number, QString code)
{
    if (!number) {
        setError(translate(QStringLiteral("Doğrulanacak telefon numarası bulunamadı")));
        co_return std::nullopt;
    }
    auto running = runCall(m_repository.verifyPhoneCode(*number, code, PhoneOtpType::sms));
    const std::optional<BackendSession> user = co_await running;
    co_return user;
}

QCoro::Task<bool> AuthController::verifyPhoneSignUpCode(QString code)
{
    QPointer<AuthController> self(this);
    auto checking = checkSmsCode(m_pendingPhone, code);
    const std::optional<BackendSession> user = co_await checking;
    if (!user)
        co_return false;
    // The exchange empties the member before the wait, so the password is used once at most,
    // whatever the outcome. A failed write is only logged, because the code has already confirmed
    // the account.
    if (const std::optional<QString> password = std::exchange(m_pendingSignupPassword, {})) {
        auto writing = m_repository.updatePassword(*password);
        const Result<> written = co_await writing;
        if (written.isFailure())
            logLine(
                QStringLiteral("Kayıt şifresi hesaba yazılamadı: ") + written.failure().message());
        if (!self)
            co_return false;
    }
    m_user = user;
    m_status = AuthStatus::Authenticated;
    m_pendingPhone.reset();
    analytics().logEvent(kSignUpDone);
    finishOperation();
    co_return true;
}

QCoro::Task<bool> AuthController::verifyPhoneCode(QString code)
{
    QPointer<AuthController> self(this);
    if (!m_phoneVerificationNeeded || !m_pendingPhone)
        co_return false;
    auto running = runCall(m_repository.verifyPhoneCode(
        *m_pendingPhone, code, m_otpIsSms ? PhoneOtpType::sms : PhoneOtpType::phoneChange));
    const std::optional<BackendSession> user = co_await running;
    if (!user)
        co_return false;
    // The number is verified at this point, so a failure to end the other sessions is logged and
    // does not turn the answer into false.
    auto revoking = m_repository.revokeOtherSessions();
    const Result<> revoked = co_await revoking;
    if (revoked.isFailure())
        logLine(QStringLiteral("Telefon doğrulandı fakat diğer oturumlar kapatılamadı: ")
            + revoked.failure().message());
    if (!self)
        co_return false;
    m_user = user;
    m_pendingPhone.reset();
    m_phoneVerificationNeeded = false;
    m_otpIsSms = false;
    m_otpSent = false;
    finishOperation();
    co_return true;
}

QCoro::Task<SmsKodSonucu> AuthController::sendSmsCode(QString phoneText, bool createAccount)
{
    QPointer<AuthController> self(this);
    auto checking = numberPastGate(phoneText);
    const std::optional<QString> number = co_await checking;
    if (!self || !number)
        co_return SmsKodSonucu::hata;
    beginOperation();
    auto sending = m_repository.sendPhoneCode(*number, createAccount);
    const Result<> result = co_await sending;
    if (!self)
        co_return SmsKodSonucu::hata;
    // Lowered by hand because the missing-account case below publishes without an error text and
    // leaves the status alone, so the caller can react to the answer itself.
    m_isLoading = false;
    if (result.isFailure()) {
        if (result.failure().hasCode(QStringLiteral("hesap_yok"))) {
            m_signals.publish();
            co_return SmsKodSonucu::hesapYok;
        }
        failOperation(result.failure().message());
        co_return SmsKodSonucu::hata;
    }
    // Remembered only once the code is on its way: verifySmsCode checks against this number and
    // uses the flag to tell a sign-up from a sign-in.
    m_smsPhone = number;
    m_smsCreatesAccount = createAccount;
    m_signals.publish();
    co_return SmsKodSonucu::gonderildi;
}

QCoro::Task<bool> AuthController::verifySmsCode(QString code)
{
    QPointer<AuthController> self(this);
    auto checking = checkSmsCode(m_smsPhone, code);
    const std::optional<BackendSession> user = co_await checking;
    if (!user)
        co_return false;
    // Members may be read without a check here, since a returned user means the controller
    // survived the wait. The check is needed again only after acceptSignIn.
    analytics().logEvent(m_smsCreatesAccount ? kSignUpDone : QStringLiteral("giris_tamamlandi"),
        { { QStringLiteral("yontem"), QStringLiteral("sms") } });
    auto accepting = acceptSignIn(*user);
    co_await accepting;
    co_return bool(self);
}

QCoro::Task<bool> AuthController::completePasswordRecovery(QString newPassword)
{
    auto running = runCall(m_repository.updatePassword(newPassword));
    const bool done = co_await running;
    if (!done)
        co_return false;
    // Lowered only after the new password was accepted, so a failed try leaves the recovery open
    // for another.
    m_passwordRecovery = false;
    finishOperation();
    co_return true;
}

QCoro::Task<bool> AuthController::changePassword(QString currentPassword, QString newPassword)
{
    QPointer<AuthController> self(this);
    // Guesses at the current password share the count and the lock with the sign-in.
    if (!checkThrottle())
        co_return false;
    beginOperation();
    auto changing = m_repository.changePassword(currentPassword, newPassword);
    const Result<> result = co_await changing;
    if (!self)
        co_return false;
    if (result.isFailure()) {
        // Here the refused credentials are the current password, so the text names it instead of
        // showing the general sign-in failure.
        if (isWrongPassword(result.failure())) {
            registerFailedAttempt();
            failOperation(translate(QStringLiteral("Mevcut şifreniz hatalı")));
        } else {
            failOperation(result.failure().message());
        }
        co_return false;
    }
    resetThrottle();
    finishOperation();
    co_return true;
}

QCoro::Task<bool> AuthController::signOutOtherSessions()
{
    auto running = runCall(m_repository.revokeOtherSessions());
    const bool done = co_await running;
    if (done)
        finishOperation();
    co_return done;
}

// Leaves loading flag, status and message alone; the answer is the only sign of a failure given
// here.
QCoro::Task<bool> AuthController::refreshSession()
{
    auto refreshing = m_repository.refreshSession();
    const bool ok = co_await refreshing;
    co_return ok;
}

// Forgets only the password. The pending number stays, so a code confirmed afterwards would still
// sign in, but no password would be written to the account.
void AuthController::abandonPhoneSignUp()
{
    m_pendingSignupPassword.reset();
}

} // namespace kp
