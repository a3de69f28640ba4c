#pragma once

// The sign-in subsystem's one road to the backend's auth service. Each method wraps one
// backend call (two for a password change) and answers a Result whose failure is an
// AuthFailure: the backend's auth errors through mapAuthError, every other error as the call's
// own fallback, and fixed failures for answers without a user. Nothing escapes as an
// exception, and nothing sent (passwords, codes) reaches a failure or a log line.
//
// Only AuthController calls it: the controller owns the session state the answers change.

#include "backend_client/backend_client.h"
#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

/// What still waits for upload on this computer: rows flagged for upload and queued actions.
struct PendingUploads
{
    qint64 waitingRows = 0;
    qint64 queuedActions = 0;
};

/// The kind of a one-time phone code: a sign-in (or phone sign-up) code, or the code that
/// confirms a new number of a signed-in account.
enum class PhoneOtpType { sms, phoneChange };

class AuthRepository
{
public:
    /// The target of the password-reset e-mail's link.
    static inline const QString kPasswordResetLink = QStringLiteral("kalvorenplus://sifre-yenile");

    struct Collaborators
    {
        std::function<BackendClient &()> backend;
        /// Counts what still waits for upload (an unforced sign-out refuses while any does);
        /// without one nothing is taken to wait.
        std::function<QCoro::Task<Result<PendingUploads>>()> pendingUploads {};
    };

    explicit AuthRepository(Collaborators collaborators);

    /// Password sign-in; the e-mail is sent trimmed, the password as typed.
    QCoro::Task<Result<BackendSession>> signInWithEmail(QString email, QString password);
    /// Password sign-in by number (sent trimmed, in its "+90" form as given).
    QCoro::Task<Result<BackendSession>> signInWithPhone(QString phone, QString password);
    /// Opens an account; the session when the backend started one (no confirmation needed),
    /// else none (a code has been sent).
    QCoro::Task<Result<std::optional<BackendSession>>> signUpWithEmail(
        QString email, QString password);
    QCoro::Task<Result<std::optional<BackendSession>>> signUpWithPhone(
        QString phone, QString password);
    /// Sends the sign-up code to the address once more.
    QCoro::Task<Result<>> resendSignupEmail(QString email);
    /// Checks the sign-up code of the address; the signed-in user.
    QCoro::Task<Result<BackendSession>> verifyEmailCode(QString email, QString code);
    /// The password-reset e-mail, whose link leads back into the app.
    QCoro::Task<Result<>> sendPasswordResetEmail(QString email);
    /// Gives the signed-in user a new number; the backend sends a phone-change code.
    QCoro::Task<Result<BackendSession>> startPhoneChange(QString phone);
    /// A one-time sign-in code by SMS, with or without opening an account.
    QCoro::Task<Result<>> sendPhoneCode(QString phone, bool createUser);
    /// Sends the SMS code once more.
    QCoro::Task<Result<>> resendPhoneCode(QString phone);
    /// Checks a one-time phone code; the signed-in user.
    QCoro::Task<Result<BackendSession>> verifyPhoneCode(
        QString phone, QString code, PhoneOtpType type);
    /// Sets the signed-in user's password. The backend's "same password" refusal counts as
    /// success: the account already has the wanted password.
    QCoro::Task<Result<>> updatePassword(QString password);
    /// Ends every session of the user but this one.
    QCoro::Task<Result<>> revokeOtherSessions();
    /// Checks the current password by a sign-in with the account's e-mail, or with its number
    /// for an account opened by phone, then sets the new one. Without a signed-in user with
    /// either: session_expired.
    QCoro::Task<Result<>> changePassword(QString currentPassword, QString newPassword);
    /// Refreshes the session now; false when there is none or the backend refused it.
    QCoro::Task<bool> refreshSession();
    /// Ends this device's session. Unless forced, refuses with unsynced_data while rows or
    /// actions wait for upload.
    QCoro::Task<Result<>> signOut(bool force);

private:
    BackendClient &backend() const { return m_c.backend(); }
    Collaborators m_c;
};

/// The identity the user's password signs in with: the account's e-mail address, else (an
/// account opened by phone) its number in the "+90" form; none without either.
std::optional<AuthIdentity> passwordIdentityOf(const BackendSession &user);

/// The backend's name of a phone code type ("sms", "phone_change").
QString otpTypeName(PhoneOtpType type);

} // namespace kp
