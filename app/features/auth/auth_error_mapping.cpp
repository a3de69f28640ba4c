/*
 * Turns the AppException a sign-in call met into an AuthFailure that pairs translated text with a
 * fixed code. authFailureOf ties the steps together: backendAuthErrorOf first tries to read the
 * exception as a backend auth error, and mapAuthError then picks the text and code from its
 * message, status and code. When nothing can be read, authCallFallback chooses by the call
 * instead. The functions in auth_failures take no exception and serve answers or states that are
 * wrong without one. Nothing here keeps state between calls.
 */
#include "features/auth/auth_error_mapping.h"

#include "core/translation_service.h"

#include <QVariant>

namespace kp {

namespace {

// The three-argument arg() fills the markers in one pass, so a "%2" inside the backend's message
// stays as it is. Status "400" without a code ends in "statusCode: 400, code: null)".
QString causeText(const BackendAuthError &error)
{
    // The backend's words only: its message, status and code. Requests never get here.
    return QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
        .arg(error.message, error.status.isEmpty() ? QStringLiteral("null") : error.status,
            error.code.value_or(QStringLiteral("null")));
}

// The comparison is case-sensitive, so the text must be lower-cased first and the parts written in
// lower case. An empty list matches nothing.
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QLatin1String(part)))
            return true;
    return false;
}

// The key is the Turkish sentence itself and holds letters outside Latin-1, hence fromUtf8; the
// code must stay plain ASCII. Without a cause the failure carries an invalid QVariant.
AuthFailure failure(const char *key, const char *code, QVariant cause = {})
{
    return AuthFailure(translate(QString::fromUtf8(key)), QString::fromLatin1(code), cause);
}

} // namespace

std::optional<BackendAuthError> backendAuthErrorOf(const AppException &failure)
{
    if (failure.kind() == FailureKind::Offline) {
        // The client names the socket in the cause ("SocketException: ..."); that is the
        // library's own wording for a request that never reached the server.
        QString message = failure.cause().toString();
        // An empty cause would leave nothing to show in the kept text, so the failure's own
        // message stands in.
        if (message.isEmpty())
            message = failure.message();
        return BackendAuthError { message, QString(), failure.code(), true };
    }
    if (failure.kind() != FailureKind::Auth)
        return std::nullopt;
    // A cause that is no number gives 0, which becomes an empty status text and cannot count as
    // retryable.
    const int status = failure.cause().canConvert<int>() ? failure.cause().toInt() : 0;
    const QString statusText = status > 0 ? QString::number(status) : QString();
    // The client puts the status in place of a missing code.
    const QString rawCode = failure.code().value_or(QString());
    BackendAuthError error { failure.message(), statusText, std::nullopt, status >= 500 };
    // With status 400, a raw code "400" is dropped, while "same_password" is kept. Without this
    // check a bare status would pass for a backend code.
    if (!rawCode.isEmpty() && rawCode != statusText)
        error.code = rawCode;
    return error;
}

// The order of the rules is part of the result, because one message can satisfy several of them.
// Some rules hand on the cause text and others leave it out, so a caller cannot count on finding
// one.
AuthFailure mapAuthError(const BackendAuthError &error)
{
    const QString text = error.message.toLower();
    const QVariant kept = causeText(error);
    // Codes must match exactly, including case; an error without a code matches none.
    const auto hasCode
        = [&error](const char *code) { return error.code && *error.code == QLatin1String(code); };

    // Comes first so that a retryable error is not judged by its wording: a 503 whose message says
    // "invalid credentials" still yields "baglanti_yok".
    if (error.retryable
        || containsAny(text, { "socketexception", "failed host lookup", "clientexception" }))
        return failure("İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.",
            "baglanti_yok", kept);
    // The second test accepts both words in any order, so "JWT is invalid" matches too.
    if (containsAny(text, { "invalid api key", "invalid jwt" })
        || (text.contains(QLatin1String("jwt")) && text.contains(QLatin1String("invalid"))))
        return failure(
            "Sunucuya bağlanılamadı. Lütfen daha sonra tekrar deneyin.", "invalid_api_key", kept);
    // The backend refuses past its limits on codes, messages and wrong passwords with 429.
    if (error.status == QLatin1String("429") || hasCode("over_request_rate_limit")
        || hasCode("over_sms_send_rate_limit") || hasCode("over_email_send_rate_limit")
        || containsAny(text, { "rate limit", "for security purposes" }))
        return failure("Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin.",
            "too_many_requests", kept);
    if (containsAny(text, { "invalid login credentials", "invalid credentials" }))
        return failure("E-posta veya şifre hatalı", "invalid_credentials");
    if (text.contains(QLatin1String("email not confirmed")))
        return failure("E-posta adresiniz doğrulanmamış. Lütfen e-postanızı kontrol edin.",
            "email_not_verified");
    if (text.contains(QLatin1String("phone not confirmed")))
        return failure("Telefon numarası henüz doğrulanmadı", "phone_not_confirmed", kept);
    if (hasCode("otp_disabled") || text.contains(QLatin1String("signups not allowed for otp")))
        return failure("Bu numarayla kayıtlı bir hesap bulunamadı", "hesap_yok", kept);
    if (text.contains(QLatin1String("user not found")))
        return failure("Bu e-posta adresiyle kayıtlı kullanıcı bulunamadı", "user_not_found");
    if (containsAny(text, { "email already registered", "user already registered" }))
        return failure("Bu e-posta adresi zaten kullanımda", "email_already_in_use");
    // Must stay ahead of the weak password rule: "New password should be different from the old
    // password" also contains "password should be" and would otherwise be reported as weak.
    if (hasCode("same_password") || text.contains(QLatin1String("different from the old password")))
        return failure("Yeni şifreniz eskisiyle aynı. Farklı bir şifre seçin ya da bu şifreyle "
                       "giriş yapın.",
            "same_password", kept);
    if (containsAny(text, { "weak password", "password should be" }))
        return failure("Şifre çok zayıf. En az 8 karakter kullanın.", "weak_password");
    if (containsAny(text, { "invalid otp", "token expired", "expired or is invalid" })
        || hasCode("otp_expired"))
        return failure("Doğrulama kodu hatalı veya süresi dolmuş", "invalid_otp");
    if (containsAny(text, { "session expired", "refresh token" }))
        return failure("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.", "session_expired");
    // These words are broad, so they are tried after every specific rule; moved up, they could
    // claim messages meant for another one.
    if (containsAny(text, { "network", "connection" }))
        return failure("İnternet bağlantınızı kontrol edin", "network_error");
    // No rule matched: the backend's message is shown as it came, without translation.
    return AuthFailure(error.message, QStringLiteral("unknown"));
}

// Calls may share a text yet differ in code, as the two sign-ins do, so the code is what tells
// them apart.
AuthFailure authCallFallback(AuthCall call, const AppException &error)
{
    // The cause is the failure's own text (message and code), never what was sent.
    const QVariant cause = error.toString();
    // There is no default label, which lets compilers warn when a new AuthCall has no case here.
    switch (call) {
    case AuthCall::signInWithEmail:
        return failure("Giriş sırasında bir hata oluştu", "signin_error", cause);
    case AuthCall::signInWithPhone:
        return failure("Giriş sırasında bir hata oluştu", "phone_signin_error", cause);
    case AuthCall::signUpWithEmail:
        return failure("Kayıt sırasında bir hata oluştu", "signup_error", cause);
    case AuthCall::signUpWithPhone:
        return failure("Kayıt sırasında bir hata oluştu", "phone_signup_error", cause);
    case AuthCall::resendSignupEmail:
        return failure("Doğrulama e-postası gönderilemedi", "email_verification_error", cause);
    case AuthCall::verifyEmailCode:
        return failure("E-posta doğrulama başarısız", "verify_email_error", cause);
    case AuthCall::sendPasswordResetEmail:
        return failure("Şifre sıfırlama e-postası gönderilemedi", "password_reset_error", cause);
    case AuthCall::startPhoneChange:
        return failure("Telefon doğrulaması başlatılamadı", "phone_change_error", cause);
    case AuthCall::sendPhoneCode:
        return failure("SMS kodu gönderilemedi", "phone_otp_error", cause);
    case AuthCall::resendPhoneCode:
        return failure("Kod yeniden gönderilemedi", "phone_resend_error", cause);
    case AuthCall::verifyPhoneCode:
        return failure("Telefon doğrulanamadı", "phone_verify_error", cause);
    case AuthCall::updatePassword:
        return failure("Şifre sıfırlama başarısız", "reset_password_error", cause);
    case AuthCall::revokeOtherSessions:
        return failure(
            "Diğer cihazlardaki oturumlar kapatılamadı", "revoke_other_sessions_error", cause);
    case AuthCall::changePassword:
        return failure("Şifre güncelleme başarısız", "update_password_error", cause);
    case AuthCall::signOut:
        return failure("Çıkış yapılırken bir hata oluştu", "signout_error", cause);
    }
    // Reached just for a value outside the named enumerators, which a C++ enum can hold; the
    // function still has to return something.
    return failure("Giriş sırasında bir hata oluştu", "signin_error", cause);
}

AuthFailure authFailureOf(AuthCall call, const AppException &error)
{
    // Once a backend error is found the call no longer matters: the same refusal gives the same
    // failure from signInWithEmail and changePassword.
    if (const auto backend = backendAuthErrorOf(error))
        return mapAuthError(*backend);
    return authCallFallback(call, error);
}

namespace auth_failures {

// Same text and code as the matching rule in mapAuthError, so screens treat a missing user like a
// refused password. Keep the two in step.
AuthFailure invalidCredentials()
{
    return failure("E-posta veya şifre hatalı", "invalid_credentials");
}

AuthFailure invalidOtp()
{
    return failure("Doğrulama kodu hatalı veya süresi dolmuş", "invalid_otp");
}

// Shares the code "unknown" with the last resort of mapAuthError; the text alone tells them apart.
AuthFailure signUpWithoutUser()
{
    return failure("Kayıt işlemi başarısız oldu", "unknown");
}

AuthFailure phoneChangeWithoutUser()
{
    return failure("Telefon doğrulaması başlatılamadı", "unknown");
}

AuthFailure sessionExpired()
{
    return failure("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.", "session_expired");
}

// Calls translate directly because failure() takes no values to fill in. The list order decides
// the sentence: 3 rows and 1 action put 3 at {0} and 1 at {1}.
AuthFailure unsyncedData(qint64 waitingRows, qint64 queuedActions)
{
    return AuthFailure(translate(QStringLiteral("Senkronize edilmemiş {0} kayıt ve {1} bekleyen "
                                                "işlem var. Çıkış yapmadan önce verilerinizi "
                                                "senkronize edin."),
                           { waitingRows, queuedActions }),
        QStringLiteral("unsynced_data"));
}

} // namespace auth_failures

} // namespace kp
