#pragma once

// The one state holder of the sign-in session. It follows the backend's auth state stream,
// holds the status, the signed-in user, a busy flag and the last error, the lock against
// repeated wrong passwords, and the flags the root view reacts to (password recovery, session
// lost). Every auth event with a user starts the move of account-less records into that
// account, one move at a time. With no backend configured there is never a session: the
// controller settles as signed out right after its creation and the program works as a guest.
//
// The sign-in operations (password sign-in by e-mail or phone, sign-up, codes, recovery,
// password change) go through the controller's AuthRepository and answer true or false, with
// the reason in errorMessage; none throws. Passwords, codes and tokens pass through them
// without ever reaching a log line or an error text.

#include "backend_client/backend_client.h"
#include "core/change_signals.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "features/auth/auth_repository.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AccountDeletion;
class AnalyticsService;
class GuestModeService;
class SecureStore;
class SignOutGuard;

/// The outcome of asking for an SMS sign-in code: sent, no account for the number (and none
/// may be opened), or another failure (its message in errorMessage).
enum class SmsKodSonucu { gonderildi, hesapYok, hata };

class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(AuthController)
    /// Where the session stands; the splash, welcome and business screens follow it.
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// A user is signed in.
    Q_PROPERTY(bool isSignedIn READ hasUser NOTIFY isSignedInChanged)
    /// The signed-in user's id; empty when signed out.
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    /// The last failure's message for the screens; empty when none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// An operation runs; screens show their busy overlay.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The first session state is known (the splash waits for it).
    Q_PROPERTY(bool isInitialised READ isInitialised NOTIFY isInitialisedChanged)
    /// A password-recovery link was opened; the root opens "/reset-password".
    Q_PROPERTY(bool passwordRecovery READ passwordRecovery NOTIFY passwordRecoveryChanged)
    /// The backend ended the session on its own; the root shows the notice and clears it.
    Q_PROPERTY(bool sessionLost READ sessionLost NOTIFY sessionLostChanged)
    /// The signed-in account still has to verify pendingPhone with a code.
    Q_PROPERTY(bool phoneVerificationNeeded READ phoneVerificationNeeded NOTIFY
            phoneVerificationNeededChanged)
    /// The e-mail address that still has to be confirmed with a code; empty when none.
    Q_PROPERTY(QString pendingVerificationEmail READ pendingVerificationEmail NOTIFY
            pendingVerificationEmailChanged)
    /// The number ("+90" form) that still has to be verified with a code; empty when none.
    Q_PROPERTY(QString pendingPhoneNumber READ pendingPhoneNumber NOTIFY pendingPhoneNumberChanged)
    /// The code for the pending number has been sent.
    Q_PROPERTY(bool otpSent READ otpSent NOTIFY otpSentChanged)
    /// The last sign-up failed because the address or number already has an account.
    Q_PROPERTY(bool emailAlreadyInUse READ emailAlreadyInUse NOTIFY emailAlreadyInUseChanged)

public:
    /// The session state every screen reads: the splash shows while it is Initial or Loading,
    /// the welcome screen while Unauthenticated or Error, the business screens once
    /// Authenticated.
    enum class Status { Initial, Loading, Authenticated, Unauthenticated, EmailNotVerified, Error };
    Q_ENUM(Status)
    /// Wait before the controller takes the stored session when the stream stays silent.
    static constexpr qint64 initFallbackMs = 10'000;
    /// Wrong passwords that are free before the lock starts.
    static constexpr int freeFailedAttempts = 5;
    static constexpr qint64 firstLockMs = 30'000;
    static constexpr qint64 longestLockMs = 300'000;

    struct Collaborators
    {
        std::function<BackendClient &()> backend;
        std::function<GuestModeService &()> guestMode;
        Clock *clock = &Clock::system();
        /// AnalyticsService::instance() when none.
        AnalyticsService *analytics = nullptr;
        /// The domain of the e-mail addresses made for phone sign-ups; empty when none.
        QString phoneSignupDomain {};
        /// Where "user_id" is kept after a sign-in; SecureStore::instance() when none.
        std::shared_ptr<SecureStore> secureStore {};
        /// Counts what waits for upload, for the sign-out's refusal (see AuthRepository).
        std::function<QCoro::Task<Result<PendingUploads>>()> pendingUploads {};
        /// The pending clean-up gate of an unfinished sign-out: true when a sign-in may start
        /// (it sets its own error message when not). Every sign-in and sign-up runs it first;
        /// none lets every attempt go ahead.
        std::function<QCoro::Task<bool>()> finishSessionCleanup {};
    };
    /// The process-wide backend client and guest-mode service.
    static Collaborators defaultCollaborators();

    explicit AuthController(Collaborators collaborators, QObject *parent = nullptr);
    /// The domain of the e-mail addresses made for phone sign-ups; empty when none is set.
    QString phoneSignupDomain() const { return m_c.phoneSignupDomain; }
    ~AuthController() override;

    Status status() const { return m_status; }
    const std::optional<BackendSession> &user() const { return m_user; }
    bool hasUser() const { return m_user.has_value(); }
    QString userId() const { return m_user ? m_user->userId : QString(); }
    QString errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_isLoading; }
    bool isInitialised() const { return m_initialised; }
    bool passwordRecovery() const { return m_passwordRecovery; }
    bool sessionLost() const { return m_sessionLost; }
    bool phoneVerificationNeeded() const { return m_phoneVerificationNeeded; }
    std::optional<QString> pendingPhone() const { return m_pendingPhone; }
    /// Whether the pending code is of the sms kind (else phone change).
    bool otpIsSms() const { return m_otpIsSms; }
    QString pendingPhoneNumber() const { return m_pendingPhone.value_or(QString()); }
    QString pendingVerificationEmail() const
    {
        return m_pendingVerificationEmail.value_or(QString());
    }
    bool otpSent() const { return m_otpSent; }
    bool emailAlreadyInUse() const { return m_emailAlreadyInUse; }
    /// A password of a phone sign-up is held until its code step.
    bool holdsSignupPassword() const { return m_pendingSignupPassword.has_value(); }
    /// The number ("+90" form) of the running SMS sign-in; none before a code was sent.
    std::optional<QString> smsPhone() const { return m_smsPhone; }
    /// The last SMS code request was allowed to open a new account.
    bool smsCreatesAccount() const { return m_smsCreatesAccount; }
    /// A sign-in waits for the user's answer before the guest records move.
    bool guestMigrationDeferred() const { return m_guestMigrationDeferred; }
    /// A phone sign-in is trying the account opened under the number's sign-up e-mail.
    bool isLinkingLegacyPhoneAccount() const { return m_linkingLegacyPhoneAccount; }
    /// Wrong passwords since the last success.
    int failedAttempts() const { return m_failedAttempts; }
    /// Whether a backend session exists; also true when the client cannot be read (before it
    /// has started), so a join flow never throws the user out by mistake.
    bool isSignedIn() const;

    /// Clears the error; an `error` status becomes `authenticated` with a user, else
    /// `unauthenticated`. No notification: the next one carries it.
    void clearError();
    /// clearError, then notify (the screens call it after showing the message).
    Q_INVOKABLE void dismissError();
    /// Sets the error and the `error` status, then notifies.
    void setError(const QString &message);
    void setLoading(bool loading);
    /// The root view clears the flags once it has acted on them. Clearing the lost session
    /// does not notify: the root clears it while it reacts to a notification.
    Q_INVOKABLE void clearSessionLost();
    Q_INVOKABLE void clearPasswordRecovery();

    /// Set while a sign-out or an account deletion runs: a signed-out event then is expected
    /// and does not count as a lost session.
    void setSigningOut(bool on) { m_signingOut = on; }
    void setDeletingAccount(bool on) { m_deletingAccount = on; }
    /// While set, a sign-in does not start the guest migration by itself.
    void setGuestMigrationDeferred(bool on) { m_guestMigrationDeferred = on; }

    /// One event of the auth state stream.
    void onAuthStateChange(AuthEvent event, const std::optional<BackendSession> &session);
    /// Takes the backend's current session as the first state (the fallback of a silent
    /// stream); nothing once initialised.
    void initialiseFromCurrentSession();
    /// Completes once the first session state is known.
    QCoro::Task<void> waitUntilInitialised();

    /// Counts a wrong password; from the sixth on, locks 30 s doubling up to 300 s.
    void registerFailedAttempt();
    /// While locked: sets the seconds or minutes message and answers false (the operation
    /// must not reach the backend); true when a try may go ahead.
    bool checkThrottle();
    /// After a successful sign-in or password change.
    void resetThrottle();

    /// Moves account-less records into the user's account; a move already running is joined,
    /// so two sign-in events never move twice at once. Never fails.
    QCoro::Task<void> startGuestMigration(QString userId);
    /// A guest migration is running.
    bool isGuestMigrationRunning() const { return m_migrationRunning; }

    // ---- sign-out and account deletion ----

    /// Signs out after uploading what waits (see SignOutGuard); true when signed out and the
    /// local data wiped or its wipe pending, false with errorMessage when refused or failed
    /// (no message when a sign-out already runs).
    QCoro::Task<bool> signOutGuarded(bool force = false);
    /// Finishes a wipe an earlier sign-out left pending; every sign-in and sign-up runs it
    /// first and goes on only when it answers true (else errorMessage says why).
    QCoro::Task<bool> finishSessionCleanup();
    /// Deletes the account on the server, then wipes this device (see AccountDeletion); true
    /// when done, false with errorMessage.
    QCoro::Task<bool> deleteAccount(
        std::optional<QString> description, std::optional<QString> reasonCode);
    /// The sign-out machinery; made over the process-wide services on first use.
    SignOutGuard &signOutGuard();
    AccountDeletion &accountDeletion();
    /// Replaces the machinery (tests).
    void setSignOutGuard(std::unique_ptr<SignOutGuard> guard);
    void setAccountDeletion(std::unique_ptr<AccountDeletion> deletion);
    bool signingOut() const { return m_signingOut; }
    bool deletingAccount() const { return m_deletingAccount; }
    /// The end of a sign-out or deletion: no user, `unauthenticated`, not loading, and the
    /// in-memory secrets of an unfinished sign-up forgotten; notifies.
    void finishSignedOut();

    // ---- sign-in operations: true on success; false with the reason in errorMessage ---------

    /// Password sign-in by e-mail (throttled, behind the clean-up gate). An unconfirmed
    /// address is no error: the status becomes emailNotVerified for the code step.
    QCoro::Task<bool> signInWithEmail(QString email, QString password);
    /// Password sign-in by mobile number. A refusal may mean an older account opened under
    /// the number's sign-up e-mail: that one is tried next and, when it signs in, its number
    /// is sent a code to confirm it.
    QCoro::Task<bool> signInWithPhone(QString password, QString phoneText);
    /// Opens an account by e-mail; without a session the address waits for its code.
    QCoro::Task<bool> signUpWithEmail(QString email, QString password);
    /// Opens an account by number; without a session the number waits for its code and the
    /// password is held in memory until then.
    QCoro::Task<bool> signUpWithPhone(QString password, QString phoneText);
    QCoro::Task<bool> resendVerificationEmail();
    QCoro::Task<bool> verifyEmailCode(QString code);
    QCoro::Task<bool> sendPasswordResetEmail(QString email);
    /// Sends the code of the pending number once more.
    QCoro::Task<bool> resendPhoneCode();
    /// Sends the code that confirms the signed-in account's pending number.
    QCoro::Task<bool> sendPhoneVerificationCode();
    /// Checks the code of a phone sign-up and writes the held password to the account.
    QCoro::Task<bool> verifyPhoneSignUpCode(QString code);
    /// Checks the code that confirms the pending number, then ends the user's other sessions.
    QCoro::Task<bool> verifyPhoneCode(QString code);
    /// Asks for an SMS sign-in code, with or without opening an account.
    QCoro::Task<SmsKodSonucu> sendSmsCode(QString phoneText, bool createAccount);
    /// Checks the SMS sign-in code.
    QCoro::Task<bool> verifySmsCode(QString code);
    /// Sets the new password after a recovery link.
    QCoro::Task<bool> completePasswordRecovery(QString newPassword);
    /// Checks the current password and sets the new one (throttled like a sign-in).
    QCoro::Task<bool> changePassword(QString currentPassword, QString newPassword);
    /// Ends every other session of the user, this one stays.
    QCoro::Task<bool> signOutOtherSessions();
    /// Refreshes the session now; false when there is none or the backend refused it.
    QCoro::Task<bool> refreshSession();
    /// The code screen of a phone sign-up was left without success: the held password goes.
    Q_INVOKABLE void abandonPhoneSignUp();
    /// The controller's road to the backend's auth calls (the sign-out and deletion use it).
    AuthRepository &repository() { return m_repository; }

Q_SIGNALS:
    void statusChanged();
    void isSignedInChanged();
    void userIdChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void isInitialisedChanged();
    void passwordRecoveryChanged();
    void sessionLostChanged();
    void phoneVerificationNeededChanged();
    void pendingVerificationEmailChanged();
    void pendingPhoneNumberChanged();
    void otpSentChanged();
    void emailAlreadyInUseChanged();
    /// The first session state became known.
    void initialised();
    /// The running guest migration ended.
    void guestMigrationFinished();

private:
    void completeInitialisation();
    void resolvePhoneVerification(const BackendSession &user);
    QCoro::Task<void> runGuestMigration(QString userId);
    AnalyticsService &analytics() const;
    /// Sets isLoading and clears the error before a backend call.
    void beginOperation();
    /// The failure's message as the error; isLoading cleared; one notification.
    void failOperation(const QString &message);
    /// isLoading cleared; one notification.
    void finishOperation();
    /// One backend call with the shared behaviour: busy and no error before it; on a failure
    /// its message as the error, busy cleared. The value only when the call succeeded and the
    /// controller still exists (busy still set: the caller applies its success step and
    /// finishes); none otherwise.
    template <typename T> QCoro::Task<std::optional<T>> runCall(QCoro::Task<Result<T>> call);
    /// The same for a call without a value: true when it succeeded and the controller exists.
    QCoro::Task<bool> runCall(QCoro::Task<Result<>> call);
    /// Checks an SMS code for the number (runCall); without a number, the missing-number
    /// error before any request.
    QCoro::Task<std::optional<BackendSession>> checkSmsCode(
        std::optional<QString> number, QString code);
    /// The typed number in its "+90" form once the clean-up gate let the attempt through; none
    /// (with the number message when it is no mobile number) otherwise.
    QCoro::Task<std::optional<QString>> numberPastGate(QString phoneText);
    /// The clean-up gate; true when a sign-in may go on.
    QCoro::Task<bool> passCleanupGate();
    /// A password or SMS sign-in succeeded: throttle reset, user set, "user_id" stored.
    QCoro::Task<void> acceptSignIn(BackendSession user);
    /// The end of a password sign-in: a failure counts toward the lock (for the codes of a
    /// wrong password) and becomes the error; a success is accepted.
    QCoro::Task<bool> concludePasswordSignIn(Result<BackendSession> result);
    /// Counts a wrong password for the codes that mean one.
    void countWrongPassword(const AppException &failure);

    Collaborators m_c;
    AuthRepository m_repository;
    Status m_status = Status::Initial;
    std::optional<BackendSession> m_user;
    QString m_errorMessage;
    bool m_isLoading = false;
    bool m_initialised = false;
    bool m_passwordRecovery = false;
    bool m_sessionLost = false;
    bool m_signingOut = false;
    bool m_deletingAccount = false;
    bool m_guestMigrationDeferred = false;
    bool m_migrationRunning = false;
    std::optional<QString> m_pendingPhone;
    bool m_phoneVerificationNeeded = false;
    bool m_otpIsSms = false;
    bool m_otpSent = false;
    std::optional<QString> m_pendingVerificationEmail;
    std::optional<QString> m_pendingSignupPassword; // memory only, never logged
    std::optional<QString> m_smsPhone;
    bool m_smsCreatesAccount = false;
    bool m_linkingLegacyPhoneAccount = false;
    bool m_emailAlreadyInUse = false;
    int m_failedAttempts = 0;
    std::optional<qint64> m_lockUntilMs;
    std::optional<Clock::TimerId> m_initTimer;
    std::unique_ptr<SignOutGuard> m_signOutGuard;
    std::unique_ptr<AccountDeletion> m_accountDeletion;
    ChangeSignals m_signals { this };
};

using AuthStatus = AuthController::Status;
/// "AuthStatus." followed by the member's name in lower camel case ("AuthStatus.loading").
QString toString(AuthStatus status);

} // namespace kp
