/*
 * Runs the account calls against the backend client and turns each answer into a Result the
 * screens can use. Most methods follow one path: build an AuthIdentity or a field to update, await
 * the client, then pass the answer through userOrFailure, signUpOutcome or doneOrFailure, which
 * translate errors with authFailureOf. Three methods decide more themselves: updatePassword
 * accepts one kind of refusal, changePassword signs in again before it updates, and signOut may
 * count unsynced work first. refreshSession reports a plain bool.
 */
#include "features/auth/auth_repository.h"

#include "features/auth/auth_error_mapping.h"
#include "features/auth/session_functions.h"

#include <QJsonObject>

namespace kp {

// Every method copies what it needs before its first wait and touches no member afterwards:
// the controller that owns the repository may be gone when the answer comes.

namespace {

// Trims the address, so spaces around typed input do not reach the backend; the phone half stays
// empty.
AuthIdentity byEmail(const QString &email)
{
    return AuthIdentity { email.trimmed(), {} };
}

AuthIdentity byPhone(const QString &phone)
{
    return AuthIdentity { {}, phone.trimmed() };
}

// An answer can succeed and still carry no user; an empty user id is the sign of it.
bool hasUser(const BackendSession &session)
{
    return !session.userId.isEmpty();
}

/// A signed-in answer, or the fixed failure when it carries no user.
Result<BackendSession> userOrFailure(
    const Result<BackendSession> &answer, AuthCall call, const AuthFailure &withoutUser)
{
    // The failure is tested first because value() is meant for a successful answer. The call
    // passed in matters just when the error is not the backend's.
    if (answer.isFailure())
        return Failure(authFailureOf(call, answer.failure()));
    if (!hasUser(answer.value()))
        return Failure(withoutUser);
    return Success(answer.value());
}

Result<> doneOrFailure(const Result<> &answer, AuthCall call)
{
    if (answer.isFailure())
        return Failure(authFailureOf(call, answer.failure()));
    return Success();
}

/// The backend refused a new password because the account already has it.
bool isSamePasswordRefusal(const AppException &failure)
{
    const auto error = backendAuthErrorOf(failure);
    // A retryable error does not count even if its text matches, since a 500 says nothing sure
    // about the password. The wording is the same as in mapAuthError's rule, so change both
    // together.
    return error && !error->retryable
        && ((error->code && *error->code == QLatin1String("same_password"))
            || error->message.toLower().contains(QLatin1String("different from the old password")));
}

} // namespace

// The address wins when an account has both. The result is empty when there is no address and
// toSmsPhone finds no usable number.
std::optional<AuthIdentity> passwordIdentityOf(const BackendSession &user)
{
    if (!user.email.isEmpty())
        return byEmail(user.email);
    // Accounts opened by phone have no address: their password signs in with the number.
    if (const std::optional<QString> number = toSmsPhone(user.phone))
        return byPhone(*number);
    return std::nullopt;
}

// Any type other than sms is sent as "phone_change", so a new PhoneOtpType needs its own branch
// here.
QString otpTypeName(PhoneOtpType type)
{
    return type == PhoneOtpType::sms ? QStringLiteral("sms") : QStringLiteral("phone_change");
}

AuthRepository::AuthRepository(Collaborators collaborators)
    : m_c(std::move(collaborators))
{ }

// Parameters are taken by value so that the coroutine holds its own copies across the wait; a
// reference could dangle by then. The password goes out untrimmed, as spaces may belong to it.
QCoro::Task<Result<BackendSession>> AuthRepository::signInWithEmail(QString email, QString password)
{
    auto signingIn = backend().signInWithPassword(byEmail(email), password);
    const Result<BackendSession> answer = co_await signingIn;
    co_return userOrFailure(answer, AuthCall::signInWithEmail, auth_failures::invalidCredentials());
}

QCoro::Task<Result<BackendSession>> AuthRepository::signInWithPhone(QString phone, QString password)
{
    auto signingIn = backend().signInWithPassword(byPhone(phone), password);
    const Result<BackendSession> answer = co_await signingIn;
    co_return userOrFailure(answer, AuthCall::signInWithPhone, auth_failures::invalidCredentials());
}

namespace {
// An empty optional passes through as success: the sign-up was accepted but brought no session. A
// session without a user id is a failure, so callers may rely on the id whenever a session is
// present.
Result<std::optional<BackendSession>> signUpOutcome(
    const Result<std::optional<BackendSession>> &answer, AuthCall call)
{
    if (answer.isFailure())
        return Failure(authFailureOf(call, answer.failure()));
    const std::optional<BackendSession> &session = answer.value();
    if (session && !hasUser(*session))
        return Failure(auth_failures::signUpWithoutUser());
    return Success(session);
}
} // namespace

QCoro::Task<Result<std::optional<BackendSession>>> AuthRepository::signUpWithEmail(
    QString email, QString password)
{
    auto signingUp = backend().signUp(byEmail(email), password);
    const Result<std::optional<BackendSession>> answer = co_await signingUp;
    co_return signUpOutcome(answer, AuthCall::signUpWithEmail);
}

QCoro::Task<Result<std::optional<BackendSession>>> AuthRepository::signUpWithPhone(
    QString phone, QString password)
{
    auto signingUp = backend().signUp(byPhone(phone), password);
    const Result<std::optional<BackendSession>> answer = co_await signingUp;
    co_return signUpOutcome(answer, AuthCall::signUpWithPhone);
}

QCoro::Task<Result<>> AuthRepository::resendSignupEmail(QString email)
{
    auto resending = backend().resend(byEmail(email), QStringLiteral("signup"));
    const Result<> answer = co_await resending;
    co_return doneOrFailure(answer, AuthCall::resendSignupEmail);
}

// The type "signup" matches the one resendSignupEmail asks for. The code is trimmed because pasted
// text often brings spaces.
QCoro::Task<Result<BackendSession>> AuthRepository::verifyEmailCode(QString email, QString code)
{
    auto verifying = backend().verifyOtp(byEmail(email), code.trimmed(), QStringLiteral("signup"));
    const Result<BackendSession> answer = co_await verifying;
    co_return userOrFailure(answer, AuthCall::verifyEmailCode, auth_failures::invalidOtp());
}

// Success means the backend accepted the request; doneOrFailure has nothing more to check.
// kPasswordResetLink goes along with the address.
QCoro::Task<Result<>> AuthRepository::sendPasswordResetEmail(QString email)
{
    auto sending = backend().resetPasswordForEmail(email.trimmed(), kPasswordResetLink);
    const Result<> answer = co_await sending;
    co_return doneOrFailure(answer, AuthCall::sendPasswordResetEmail);
}

QCoro::Task<Result<BackendSession>> AuthRepository::startPhoneChange(QString phone)
{
    auto updating
        = backend().updateUser(QJsonObject { { QStringLiteral("phone"), phone.trimmed() } });
    const Result<BackendSession> answer = co_await updating;
    co_return userOrFailure(
        answer, AuthCall::startPhoneChange, auth_failures::phoneChangeWithoutUser());
}

// createUser is handed on unchanged. A refusal with the code "otp_disabled" comes back as
// "hesap_yok".
QCoro::Task<Result<>> AuthRepository::sendPhoneCode(QString phone, bool createUser)
{
    auto sending = backend().sendOtp(byPhone(phone), createUser);
    const Result<> answer = co_await sending;
    co_return doneOrFailure(answer, AuthCall::sendPhoneCode);
}

QCoro::Task<Result<>> AuthRepository::resendPhoneCode(QString phone)
{
    auto resending = backend().resend(byPhone(phone), QStringLiteral("sms"));
    const Result<> answer = co_await resending;
    co_return doneOrFailure(answer, AuthCall::resendPhoneCode);
}

// The type must fit how the code was requested: sms for a sent sign-in code, the other for a
// number being changed.
QCoro::Task<Result<BackendSession>> AuthRepository::verifyPhoneCode(
    QString phone, QString code, PhoneOtpType type)
{
    auto verifying = backend().verifyOtp(byPhone(phone), code.trimmed(), otpTypeName(type));
    const Result<BackendSession> answer = co_await verifying;
    co_return userOrFailure(answer, AuthCall::verifyPhoneCode, auth_failures::invalidOtp());
}

QCoro::Task<Result<>> AuthRepository::updatePassword(QString password)
{
    auto updating = backend().updateUser(QJsonObject { { QStringLiteral("password"), password } });
    const Result<BackendSession> answer = co_await updating;
    // The account already having this password counts as done, so repeating the call with the same
    // password succeeds instead of showing an error.
    if (answer.isFailure() && !isSamePasswordRefusal(answer.failure()))
        co_return Failure(authFailureOf(AuthCall::updatePassword, answer.failure()));
    co_return Success();
}

// Uses the scope others, so the session making the call is kept; signOut below uses local.
QCoro::Task<Result<>> AuthRepository::revokeOtherSessions()
{
    auto revoking = backend().signOut(SignOutScope::others);
    const Result<> answer = co_await revoking;
    co_return doneOrFailure(answer, AuthCall::revokeOtherSessions);
}

// Unlike updatePassword, this asks for the current password and reports an unchanged new one as
// the failure "same_password".
QCoro::Task<Result<>> AuthRepository::changePassword(QString currentPassword, QString newPassword)
{
    BackendClient &client = backend();
    const std::optional<BackendSession> user = client.currentSession();
    // Empty both when nobody is signed in and when the account has neither an address nor a usable
    // number; without an identity the current password cannot be checked.
    const std::optional<AuthIdentity> who = user ? passwordIdentityOf(*user) : std::nullopt;
    if (!who)
        co_return Failure(auth_failures::sessionExpired());
    // A wrong current password fails this sign-in, so the new one is never set.
    auto checking = client.signInWithPassword(*who, currentPassword);
    const Result<BackendSession> checked = co_await checking;
    // A wrong current password usually surfaces here as "invalid_credentials", through
    // mapAuthError.
    if (checked.isFailure())
        co_return Failure(authFailureOf(AuthCall::changePassword, checked.failure()));
    auto updating = client.updateUser(QJsonObject { { QStringLiteral("password"), newPassword } });
    const Result<BackendSession> updated = co_await updating;
    if (updated.isFailure())
        co_return Failure(authFailureOf(AuthCall::changePassword, updated.failure()));
    co_return Success();
}

QCoro::Task<bool> AuthRepository::refreshSession()
{
    auto refreshing = backend().refreshSession();
    const bool ok = co_await refreshing;
    co_return ok;
}

QCoro::Task<Result<>> AuthRepository::signOut(bool force)
{
    // Fetched before the first wait, so the sign-out after counting need not go back to the
    // repository.
    BackendClient &client = backend();
    // The check is skipped when forced, and also when no pendingUploads function was supplied.
    if (!force && m_c.pendingUploads) {
        auto counting = m_c.pendingUploads();
        const Result<PendingUploads> pending = co_await counting;
        // A count that fails stops the sign-out, since unsynced work cannot be ruled out. The
        // fallback is used directly so that an error from counting is not read as a refusal by the
        // auth service.
        if (pending.isFailure())
            co_return Failure(authCallFallback(AuthCall::signOut, pending.failure()));
        // Either count is enough to stop: 0 rows and 2 queued actions still return
        // "unsynced_data", and the session stays.
        if (pending.value().waitingRows > 0 || pending.value().queuedActions > 0)
            co_return Failure(auth_failures::unsyncedData(
                pending.value().waitingRows, pending.value().queuedActions));
    }
    auto signingOut = client.signOut(SignOutScope::local);
    const Result<> answer = co_await signingOut;
    co_return doneOrFailure(answer, AuthCall::signOut);
}

} // namespace kp
