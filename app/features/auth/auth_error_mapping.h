#pragma once

// Sign-in failures as the screens see them: a translated message and a snake_case code they
// branch on. An error of the backend's auth service goes through mapAuthError; any other
// error a sign-in call meets becomes that call's fallback failure. Neither ever carries a
// password, a code, a token or session text: the cause kept is the backend's own error text.

#include "core/result.h"

#include <QString>

#include <optional>

namespace kp {

/// An error raised by the backend's auth service.
struct BackendAuthError
{
    /// The backend's message, as it sent it.
    QString message {};
    /// The HTTP status as text ("400"); empty when no answer came.
    QString status {};
    /// The backend's error code ("otp_disabled", "same_password"); none when it sent none.
    std::optional<QString> code {};
    /// The request did not reach the server, or the server answered 500 or above: trying
    /// again later may work.
    bool retryable = false;
};

/// The backend auth error behind a failure the backend client answered, or none when the
/// failure is of another kind (no backend configured, the client gone, a local error). No
/// answer at all, or an answer of 500 and above, is the retryable kind.
std::optional<BackendAuthError> backendAuthErrorOf(const AppException &failure);

/// The failure the screens show for a backend auth error; pure, never fails. The rules are
/// tried in order on the lower-cased message and the exact code; the first that holds decides.
AuthFailure mapAuthError(const BackendAuthError &error);

/// The sign-in calls, each with its own failure for errors that are not the backend's.
enum class AuthCall {
    signInWithEmail,
    signInWithPhone,
    signUpWithEmail,
    signUpWithPhone,
    resendSignupEmail,
    verifyEmailCode,
    sendPasswordResetEmail,
    startPhoneChange,
    sendPhoneCode,
    resendPhoneCode,
    verifyPhoneCode,
    updatePassword,
    revokeOtherSessions,
    changePassword,
    signOut,
};

/// The call's own failure for an error that is not the backend's, with that error as cause.
AuthFailure authCallFallback(AuthCall call, const AppException &error);

/// What a call reports for any failure it met: mapAuthError for backend auth errors, its
/// fallback for the rest.
AuthFailure authFailureOf(AuthCall call, const AppException &error);

/// Fixed failures for answers that carry no user, or states that stop a call before the
/// backend.
namespace auth_failures {
/// A password sign-in answered without a user.
AuthFailure invalidCredentials();
/// A code verification answered without a user.
AuthFailure invalidOtp();
/// A sign-up answered without a user.
AuthFailure signUpWithoutUser();
/// A phone change answered without a user.
AuthFailure phoneChangeWithoutUser();
/// A password change found no signed-in user with an e-mail address.
AuthFailure sessionExpired();
/// A sign-out that is not forced found rows waiting for upload or queued actions.
AuthFailure unsyncedData(qint64 waitingRows, qint64 queuedActions);
} // namespace auth_failures

} // namespace kp
