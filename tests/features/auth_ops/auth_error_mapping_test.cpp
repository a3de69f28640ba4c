// The failure texts of sign-in: the backend's auth errors mapped by their wording and code in a
// fixed order, the retryable kind told apart, every other error turned into the call's own
// fallback, and nothing but the backend's own words kept as a cause.

#include "features/auth/auth_error_mapping.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// One row of the table: the error that goes in and what the mapped failure must carry. A row is
// both a test input and, through its name, a test of its own.
struct MappingCase
{
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only letters
    // and digits.
    const char *name;
    BackendAuthError error;
    const char *code;
    /// The expected message; empty means the error's own message.
    const char *message;
    // Whether the mapped failure has a valid cause. When true, the cause must also contain the
    // error's message; when false, there must be no cause at all.
    bool causeKept;
};

// Empty on purpose: it only ties the parameter type to the suite name that TEST_P and the
// instantiation share.
class MapAuthError : public ::testing::TestWithParam<MappingCase>
{
};

// The defaults describe a plain refusal: status 400, no code, not retryable. A row then spells out
// only what matters to its rule. The parameters come in another order than the fields of
// BackendAuthError, where the status stands before the code, so the return line swaps them.
BackendAuthError err(QString message, std::optional<QString> code = std::nullopt,
    QString status = QStringLiteral("400"), bool retryable = false)
{
    return BackendAuthError { message, status, code, retryable };
}

// Several rows satisfy more than one rule and so pin the order. "Invalid login credentials" alone
// gives invalid_credentials, but with status 429 it gives too_many_requests, and with the
// retryable flag baglanti_yok. "Phone not confirmed: user not found" must stop at the phone rule,
// and the code same_password beats the text "weak password". "Token has expired or is invalid"
// with otp_expired stays invalid_otp. A rule moved in the mapping should make one of these rows
// fail; a new rule that overlaps another needs a row of this kind.
const MappingCase kMappingCases[] = {
    { "RetryableWinsOverCredentials", err("Invalid login credentials", std::nullopt, "503", true),
        "baglanti_yok", "İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.", true },
    { "SocketText", err("SocketException: Connection refused", std::nullopt, ""), "baglanti_yok",
        "İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.", true },
    { "HostLookup", err("Failed host lookup: 'x'"), "baglanti_yok",
        "İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.", true },
    { "ApiKey", err("Invalid API key", "invalid_api_key", "401"), "invalid_api_key",
        "Sunucuya bağlanılamadı. Lütfen daha sonra tekrar deneyin.", true },
    { "JwtWordsApart", err("JWT is invalid for this request"), "invalid_api_key",
        "Sunucuya bağlanılamadı. Lütfen daha sonra tekrar deneyin.", true },
    { "RateLimitedByStatus", err("Request rate limit reached", "over_request_rate_limit", "429"),
        "too_many_requests", "Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin.",
        true },
    { "RateLimitedSends",
        err("For security purposes, you can only request this after 42 seconds.",
            "over_sms_send_rate_limit", "429"),
        "too_many_requests", "Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin.",
        true },
    { "RateLimitedBeforeCredentials", err("Invalid login credentials", std::nullopt, "429"),
        "too_many_requests", "Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin.",
        true },
    { "Credentials", err("Invalid login credentials", "invalid_credentials"), "invalid_credentials",
        "E-posta veya şifre hatalı", false },
    { "CredentialsInCapitals", err("INVALID LOGIN CREDENTIALS"), "invalid_credentials",
        "E-posta veya şifre hatalı", false },
    { "EmailNotConfirmed", err("Email not confirmed", "email_not_confirmed"), "email_not_verified",
        "E-posta adresiniz doğrulanmamış. Lütfen e-postanızı kontrol edin.", false },
    { "PhoneBeforeUserNotFound", err("Phone not confirmed: user not found"), "phone_not_confirmed",
        "Telefon numarası henüz doğrulanmadı", true },
    { "OtpDisabledByCode", err("Something else", "otp_disabled", "422"), "hesap_yok",
        "Bu numarayla kayıtlı bir hesap bulunamadı", true },
    { "OtpDisabledByText", err("Signups not allowed for otp", std::nullopt, "422"), "hesap_yok",
        "Bu numarayla kayıtlı bir hesap bulunamadı", true },
    { "UserNotFound", err("User not found", std::nullopt, "404"), "user_not_found",
        "Bu e-posta adresiyle kayıtlı kullanıcı bulunamadı", false },
    { "AlreadyRegistered", err("User already registered", "user_already_exists", "422"),
        "email_already_in_use", "Bu e-posta adresi zaten kullanımda", false },
    { "SamePasswordByCodeBeatsWeak", err("weak password", "same_password", "422"), "same_password",
        "Yeni şifreniz eskisiyle aynı. Farklı bir şifre seçin ya da bu şifreyle giriş yapın.",
        true },
    { "SamePasswordByText",
        err("New password should be different from the old password.", std::nullopt, "422"),
        "same_password",
        "Yeni şifreniz eskisiyle aynı. Farklı bir şifre seçin ya da bu şifreyle giriş yapın.",
        true },
    { "WeakPassword", err("Password should be at least 8 characters.", "weak_password", "422"),
        "weak_password", "Şifre çok zayıf. En az 8 karakter kullanın.", false },
    { "ExpiredTokenDespiteTokenWord", err("Token has expired or is invalid", "otp_expired", "403"),
        "invalid_otp", "Doğrulama kodu hatalı veya süresi dolmuş", false },
    { "OtpExpiredByCode", err("Nope", "otp_expired", "403"), "invalid_otp",
        "Doğrulama kodu hatalı veya süresi dolmuş", false },
    { "RefreshToken", err("Invalid Refresh Token: Refresh Token Not Found"), "session_expired",
        "Oturumunuz sona erdi. Lütfen tekrar giriş yapın.", false },
    { "ConnectionOnly", err("connection reset by peer"), "network_error",
        "İnternet bağlantınızı kontrol edin", false },
    { "UnknownKeepsItsText", err("Çok Garip Bir Hata"), "unknown", "", false },
};

} // namespace

// Runs once per row, so a broken rule is reported under the name of its row and the other rows
// still run.
TEST_P(MapAuthError, MapsByTheFirstRuleThatHolds)
{
    const MappingCase &c = GetParam();
    const AuthFailure failure = mapAuthError(c.error);
    EXPECT_EQ(failure.kind(), FailureKind::Auth);
    EXPECT_EQ(failure.code(), QString::fromLatin1(c.code));
    // The first character decides: an empty expected text stands for the message that went in.
    // UnknownKeepsItsText has "" there, so it expects "Çok Garip Bir Hata" back unchanged, whereas
    // ApiKey expects its Turkish sentence and not "Invalid API key".
    const QString expected = *c.message ? QString::fromUtf8(c.message) : c.error.message;
    EXPECT_EQ(failure.message(), expected);
    // Checked in both directions, so a cause that appears where none is expected fails just like a
    // missing one.
    EXPECT_EQ(failure.cause().isValid(), c.causeKept);
    if (c.causeKept) {
        // Contains rather than equals: the cause may hold more than the message, such as the
        // status or the code.
        EXPECT_TRUE(failure.cause().toString().contains(c.error.message));
    }
}

// The generator replaces the running index with the row's name, which gives tests such as
// Rules/MapAuthError.MapsByTheFirstRuleThatHolds/ApiKey and lets a single row be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Rules, MapAuthError, ::testing::ValuesIn(kMappingCases),
    [](const auto &info) { return std::string(info.param.name); });

// Covers the step before the mapping: backendAuthErrorOf turns a failure into a BackendAuthError,
// or into nothing when it did not come from the backend's auth side. Only a failure that passes
// this step is judged by the mapping rules.
TEST(AuthFailureSource, TellsTheBackendsErrorsFromOthers)
{
    struct Case
    {
        const char *name;
        // The rows are built from different failure types but stored as AppException, so the
        // function has to tell them apart by what this common type still holds.
        AppException failure;
        bool isBackend;
        bool retryable;
        // Empty when there was no answer and hence no status. For rows that are no backend error
        // the last three fields are fillers and are not compared.
        const char *status;
        std::optional<QString> code;
    };
    // The rows draw the line for retryable: no answer and status 500 are retryable, 400 and 422
    // are not. The last row shows that a status and a code are not enough: a RemoteFailure with
    // 409 and "23505" still gives no auth error.
    const Case cases[] = {
        { "no answer",
            OfflineFailure("İnternet bağlantısı yok", QStringLiteral("network_error"),
                QStringLiteral("SocketException: Connection refused")),
            true, true, "", QStringLiteral("network_error") },
        { "server error", AuthFailure("boom", QStringLiteral("unexpected_failure"), 500), true,
            true, "500", QStringLiteral("unexpected_failure") },
        { "refusal with code",
            AuthFailure("Invalid login credentials", QStringLiteral("invalid_credentials"), 400),
            true, false, "400", QStringLiteral("invalid_credentials") },
        // The client writes the status where the backend sent no code: no code after all.
        { "refusal without code", AuthFailure("Bad", QStringLiteral("422"), 422), true, false,
            "422", std::nullopt },
        { "not configured",
            AppFailure("Sunucu adresi tanımlı değil", QStringLiteral("missing_supabase_url")),
            false, false, "", std::nullopt },
        { "rest error", RemoteFailure("x", QStringLiteral("23505"), 409), false, false, "",
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = backendAuthErrorOf(c.failure);
        // An assertion and not an expectation, because the lines below dereference the optional.
        // After it, an empty result can only belong to a row that expects one.
        ASSERT_EQ(error.has_value(), c.isBackend);
        if (!error)
            continue;
        EXPECT_EQ(error->retryable, c.retryable);
        EXPECT_EQ(error->status, QString::fromLatin1(c.status));
        EXPECT_EQ(error->code, c.code);
    }
    // The retryable kind is a connection failure whatever its text says.
    EXPECT_EQ(mapAuthError(*backendAuthErrorOf(AuthFailure("Invalid login credentials",
                               QStringLiteral("unexpected_failure"), 502)))
                  .code(),
        QStringLiteral("baglanti_yok"));
}

// Every row feeds the same local failure to another call, so the differences in code and text can
// only come from the call. A call added to AuthCall needs its own row here.
TEST(AuthFailureSource, EveryCallHasItsOwnFallbackForErrorsThatAreNotTheBackends)
{
    // Both its code "gone" and its text "client gone" differ from every fallback below, so neither
    // can slip through unnoticed as the result's own code or message.
    const AppFailure local(QStringLiteral("client gone"), QStringLiteral("gone"));
    const struct
    {
        AuthCall call;
        const char *code;
        const char *message;
    } cases[] = {
        { AuthCall::signInWithEmail, "signin_error", "Giriş sırasında bir hata oluştu" },
        { AuthCall::signInWithPhone, "phone_signin_error", "Giriş sırasında bir hata oluştu" },
        { AuthCall::signUpWithEmail, "signup_error", "Kayıt sırasında bir hata oluştu" },
        { AuthCall::signUpWithPhone, "phone_signup_error", "Kayıt sırasında bir hata oluştu" },
        { AuthCall::resendSignupEmail, "email_verification_error",
            "Doğrulama e-postası gönderilemedi" },
        { AuthCall::verifyEmailCode, "verify_email_error", "E-posta doğrulama başarısız" },
        { AuthCall::sendPasswordResetEmail, "password_reset_error",
            "Şifre sıfırlama e-postası gönderilemedi" },
        { AuthCall::startPhoneChange, "phone_change_error", "Telefon doğrulaması başlatılamadı" },
        { AuthCall::sendPhoneCode, "phone_otp_error", "SMS kodu gönderilemedi" },
        { AuthCall::resendPhoneCode, "phone_resend_error", "Kod yeniden gönderilemedi" },
        { AuthCall::verifyPhoneCode, "phone_verify_error", "Telefon doğrulanamadı" },
        { AuthCall::updatePassword, "reset_password_error", "Şifre sıfırlama başarısız" },
        { AuthCall::revokeOtherSessions, "revoke_other_sessions_error",
            "Diğer cihazlardaki oturumlar kapatılamadı" },
        { AuthCall::changePassword, "update_password_error", "Şifre güncelleme başarısız" },
        { AuthCall::signOut, "signout_error", "Çıkış yapılırken bir hata oluştu" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // For signInWithEmail, "client gone" with code "gone" becomes signin_error with "Giriş
        // sırasında bir hata oluştu", and the original text is found only in the cause. The two
        // sign-in rows share one message, as do the two sign-up rows, so the code is what tells
        // them apart.
        const AuthFailure failure = authFailureOf(c.call, local);
        EXPECT_EQ(failure.code(), QString::fromLatin1(c.code));
        EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        EXPECT_TRUE(failure.cause().toString().contains(QStringLiteral("client gone")));
    }
    // A backend error of the same call goes through the mapping instead.
    EXPECT_EQ(authFailureOf(AuthCall::signOut, AuthFailure("Invalid JWT", {}, 401)).code(),
        QStringLiteral("invalid_api_key"));
}

// These failures are made without any backend error. Where a code such as invalid_otp or
// session_expired also comes out of the mapping, both ways must agree, so that code reacting to it
// needs to know only one value.
TEST(AuthFailureSource, FixedFailuresCarryTheirCodesAndCounts)
{
    EXPECT_EQ(auth_failures::invalidCredentials().code(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(auth_failures::invalidOtp().code(), QStringLiteral("invalid_otp"));
    EXPECT_EQ(auth_failures::signUpWithoutUser().message(),
        QStringLiteral("Kayıt işlemi başarısız oldu"));
    EXPECT_EQ(auth_failures::phoneChangeWithoutUser().message(),
        QStringLiteral("Telefon doğrulaması başlatılamadı"));
    EXPECT_EQ(auth_failures::sessionExpired().code(), QStringLiteral("session_expired"));
    // Two different counts, so swapped arguments would show: the first is the number of records,
    // the second the number of pending operations.
    const AuthFailure unsynced = auth_failures::unsyncedData(3, 2);
    EXPECT_EQ(unsynced.code(), QStringLiteral("unsynced_data"));
    EXPECT_EQ(unsynced.message(),
        QStringLiteral("Senkronize edilmemiş 3 kayıt ve 2 bekleyen işlem var. Çıkış yapmadan "
                       "önce verilerinizi senkronize edin."));
}
