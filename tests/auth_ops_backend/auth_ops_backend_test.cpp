// The sign-in operations against a real gateway: the failure table fed with the backend's own
// answers (a wrong password, an unconfirmed address, a code with phone sign-up refused, an
// expired code, a server error, a refused connection, a wrong key, an unknown text); the
// wrong-password lock seen in the gateway's request log; and one captured session of sign-up,
// code check and password sign-in whose log keeps no password, code, token or session text.

#include "client_fixture.h"

#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_repository.h"
#include "features/auth/guest_mode_service.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <QJsonDocument>

using namespace kp;
using namespace kp::test;

namespace {

// Belongs to no account here. The last test also searches the logs for it, since a mistyped
// password must not be kept either.
const QString kWrong = QStringLiteral("Yanlis-Parola-55");

// Gives each test a started client and the collaborators a controller needs. The clock is the
// test's own, so the app's lock times pass only when a test advances it, while the gateway keeps
// real time.
class AuthOpsBackend : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        client = makeClient();
        awaitTask(client->start());
    }

    // The repository gets a function that yields the client, not the client itself, so the client
    // passed in must outlive it. The parameter lets a test put the refused or wrongly keyed client
    // behind the same repository code.
    AuthRepository repositoryOf(HttpBackendClient &c)
    {
        HttpBackendClient *target = &c;
        return AuthRepository({ [target]() -> BackendClient & { return *target; } });
    }

    std::unique_ptr<AuthController> makeController()
    {
        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return *client; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        c.secureStore = secure;
        return std::make_unique<AuthController>(c);
    }

    std::unique_ptr<HttpBackendClient> client;
    TestLedger ledger;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<SecureStore> secure
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    // Built from the four members above it. Members are initialised in the order of declaration,
    // so it has to stay below them.
    GuestModeService guest { secure, ledger.handle(), clock, ids };
    AnalyticsService analytics;
};

/// The failure of a failed result, or a test failure.
template <typename T> AppException failureOf(const Result<T> &result)
{
    // A non-fatal check, because a fatal one cannot stand in a function that returns a value.
    // After an unexpected success a made-up failure is returned, whose code matches no row, so
    // failure() is not called on a success.
    EXPECT_TRUE(result.isFailure());
    if (result.isSuccess())
        return AppFailure(QStringLiteral("succeeded"), QStringLiteral("succeeded"));
    return result.failure();
}

} // namespace

TEST_F(AuthOpsBackend, TheBackendsOwnAnswersMapToTheFailureTable)
{
    account("ayse@example.com");
    AuthRepository repository = repositoryOf(*client);
    ASSERT_TRUE(awaitTask(client->signUp({ "bekleyen@example.com", {} }, kPassword)).isSuccess());
    ASSERT_TRUE(awaitTask(client->signUp({ "suresi@example.com", {} }, kPassword)).isSuccess());
    const QString expiredCode = lastCode("suresi@example.com");
    // Moves the expiry of every code in the table one minute into the past. It runs after both
    // sign-ups and after the code was read, so the right code is refused for its age alone. The
    // first address is simply never confirmed.
    db().exec("UPDATE kp_auth.one_time_tokens SET expires_at = now() - interval '1 minute'");
    auto closed = makeClient(refusedPortUrl());
    auto wrongKey = std::make_unique<HttpBackendClient>(
        m_gateway->url(), QStringLiteral("not-the-key"), m_store);

    struct Case
    {
        const char *name;
        // Called only when its row is reached, so a fault is set up directly before the request it
        // is meant for.
        std::function<AppException()> run;
        const char *code;
        const char *message; // empty: the backend's own text, unchanged
    };
    const Case cases[] = {
        { "wrong password",
            [&] {
                return failureOf(awaitTask(repository.signInWithEmail("ayse@example.com", kWrong)));
            },
            "invalid_credentials", "E-posta veya şifre hatalı" },
        { "unconfirmed address",
            [&] {
                return failureOf(
                    awaitTask(repository.signInWithEmail("bekleyen@example.com", kPassword)));
            },
            "email_not_verified",
            "E-posta adresiniz doğrulanmamış. Lütfen e-postanızı kontrol edin." },
        { "code for a number without account",
            [&] { return failureOf(awaitTask(repository.sendPhoneCode("+905551112233", false))); },
            "hesap_yok", "Bu numarayla kayıtlı bir hesap bulunamadı" },
        { "expired code",
            [&] {
                return failureOf(
                    awaitTask(repository.verifyEmailCode("suresi@example.com", expiredCode)));
            },
            "invalid_otp", "Doğrulama kodu hatalı veya süresi dolmuş" },
        { "weak password",
            [&] {
                return failureOf(awaitTask(repository.signUpWithEmail("kisa@example.com", "k1")));
            },
            "weak_password", "Şifre çok zayıf. En az 8 karakter kullanın." },
        { "address in use",
            [&] {
                return failureOf(
                    awaitTask(repository.signUpWithEmail("ayse@example.com", kPassword)));
            },
            "email_already_in_use", "Bu e-posta adresi zaten kullanımda" },
        { "server error",
            [&] {
                // The fault pairs status 500 with the text of a refused sign-in, while the
                // password sent is right. The expected baglanti_yok shows that the status outranks
                // the text; going by the text would blame the password.
                addFault({ { "target", "auth:token" }, { "status", 500 },
                    { "code", "unexpected_failure" }, { "message", "Invalid login credentials" } });
                return failureOf(
                    awaitTask(repository.signInWithEmail("ayse@example.com", kPassword)));
            },
            "baglanti_yok", "İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin." },
        { "refused connection",
            [&] {
                AuthRepository offline = repositoryOf(*closed);
                return failureOf(awaitTask(offline.signInWithEmail("ayse@example.com", kPassword)));
            },
            "baglanti_yok", "İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin." },
        { "wrong key",
            [&] {
                AuthRepository keyless = repositoryOf(*wrongKey);
                return failureOf(awaitTask(keyless.signInWithEmail("ayse@example.com", kPassword)));
            },
            "invalid_api_key", "Sunucuya bağlanılamadı. Lütfen daha sonra tekrar deneyin." },
        { "unknown text",
            [&] {
                // A text the failure table does not know gets the code "unknown", and its wording
                // reaches the caller unchanged, Turkish letters included.
                addFault({ { "target", "auth:otp" }, { "status", 400 },
                    { "body",
                        QJsonObject { { "code", 400 }, { "error_code", "sms_send_failed" },
                            { "msg", "Error sending SMS: Operatör Yanıt Vermedi" } } } });
                return failureOf(awaitTask(repository.sendPhoneCode("+905551112233", true)));
            },
            "unknown", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AppException failure = c.run();
        // Connection and key failures count as Auth here too, not just refusals of the account.
        EXPECT_EQ(failure.kind(), FailureKind::Auth);
        EXPECT_EQ(failure.code(), QString::fromLatin1(c.code));
        if (*c.message)
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        else
            EXPECT_EQ(failure.message(), "Error sending SMS: Operatör Yanıt Vermedi");
    }

    // The backend's "same password" refusal counts as a done password update.
    ASSERT_TRUE(awaitTask(repository.signInWithEmail("ayse@example.com", kPassword)).isSuccess());
    // kPassword is what the account already has, and the sign-in before this line supplies the
    // session for the update.
    EXPECT_TRUE(awaitTask(repository.updatePassword(kPassword)).isSuccess());
}

TEST_F(AuthOpsBackend, WrongPasswordsLockWithoutFurtherRequests)
{
    account("ayse@example.com");
    // The app's own lock is shown here on a moved clock; the backend's lock on wrong
    // passwords, which runs on real time, is set out of the way.
    setAuthSetting("rate_limit_failed_passwords_per_account",
        QJsonObject { { "count", 1000 }, { "seconds", 900 } });
    auto auth = makeController();
    // Counts password sign-ins in the gateway's log, so a try stopped by the app's own lock leaves
    // the number as it was.
    const auto passwordSignIns = [this] { return requestsTo("auth:token", "grant_type=password"); };
    const QString wrong = QStringLiteral("E-posta veya şifre hatalı");

    for (int i = 1; i <= 6; ++i)
        ASSERT_FALSE(awaitTask(auth->signInWithEmail("ayse@example.com", kWrong)));
    EXPECT_EQ(auth->errorMessage(), wrong); // the sixth still shows the normal message
    EXPECT_EQ(passwordSignIns(), 6);

    // The sixth failure starts a lock of 30 s. With 25 s of it left the text says 26, and even the
    // right password is refused.
    clock.advance(5'000);
    EXPECT_FALSE(awaitTask(auth->signInWithEmail("ayse@example.com", kPassword)));
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("Çok fazla hatalı deneme. 26 saniye sonra tekrar deneyin."));
    EXPECT_EQ(passwordSignIns(), 6); // no request within the lock

    // Each wait just reaches the end of its lock: 5 s + 25 s make up the first 30 s, then 60, 120
    // and 240 s follow as each new failure doubles it. All four tries reach the backend, 6 + 4 =
    // 10, so a lock is over once its full length has passed, and the refused try did not lengthen
    // it.
    for (const qint64 lock : { 25'000, 60'000, 120'000, 240'000 }) {
        clock.advance(lock);
        ASSERT_FALSE(awaitTask(auth->signInWithEmail("ayse@example.com", kWrong)));
    }
    EXPECT_EQ(passwordSignIns(), 10);
    // The tenth failure locks for 5 minutes instead of the 480 s another doubling would give. One
    // millisecond on, 299,999 ms remain and are shown as 5 minutes.
    clock.advance(1);
    EXPECT_FALSE(awaitTask(auth->signInWithEmail("ayse@example.com", kPassword)));
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("Çok fazla hatalı deneme. 5 dakika sonra tekrar deneyin."));
    EXPECT_EQ(passwordSignIns(), 10);

    clock.advance(300'000);
    EXPECT_TRUE(awaitTask(auth->signInWithEmail("ayse@example.com", kPassword)));
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(passwordSignIns(), 11);
}

TEST_F(AuthOpsBackend, ACapturedSessionLogsNoPasswordCodeTokenOrSessionText)
{
    // Must exist before the first request, or the lines written until then would escape the
    // search.
    LogCapture log;
    auto auth = makeController();
    QStringList secrets { kPassword, kWrong };
    QStringList errors;

    // By e-mail: sign-up, a wrong and the right code, sign-out, a wrong and the right password.
    ASSERT_TRUE(awaitTask(auth->signUpWithEmail("kayit@example.com", kPassword)));
    ASSERT_EQ(auth->status(), AuthStatus::EmailNotVerified);
    const QString emailCode = lastCode("kayit@example.com");
    secrets << emailCode;
    // Picks a code sure to differ from the real one: 000000, or 111111 should the real one be
    // 000000.
    EXPECT_FALSE(awaitTask(auth->verifyEmailCode(emailCode == "000000" ? "111111" : "000000")));
    errors << auth->errorMessage();
    ASSERT_TRUE(awaitTask(auth->verifyEmailCode(emailCode)));
    // Gathered while the session lives, since signing out ends it. The stored session is searched
    // as one text; the refresh token is taken out of it separately below, because a log line could
    // hold the token without the text around it.
    secrets << client->currentSession()->accessToken
            << m_store->m_items.value(HttpBackendClient::sessionKey);
    const QJsonObject stored
        = QJsonDocument::fromJson(m_store->m_items.value(HttpBackendClient::sessionKey).toUtf8())
              .object();
    secrets << stored.value("refresh_token").toString();
    ASSERT_TRUE(awaitTask(client->signOut(SignOutScope::local)).isSuccess());
    EXPECT_FALSE(awaitTask(auth->signInWithEmail("kayit@example.com", kWrong)));
    errors << auth->errorMessage();
    ASSERT_TRUE(awaitTask(auth->signInWithEmail("kayit@example.com", kPassword)));
    secrets << client->currentSession()->accessToken;
    ASSERT_TRUE(awaitTask(client->signOut(SignOutScope::local)).isSuccess());

    // By phone: sign-up, the code (the held password written after it), password sign-in.
    ASSERT_TRUE(awaitTask(auth->signUpWithPhone(kPassword, "0533 765 43 21")));
    // The backend knows the typed number 0533 765 43 21 in its country form: the leading 0 gives
    // way to 90 and the blanks go.
    const QString smsCode = lastCode("905337654321");
    secrets << smsCode;
    ASSERT_TRUE(awaitTask(auth->verifyPhoneSignUpCode(smsCode)));
    // The password is held from sign-up until the code is accepted, then dropped. The later
    // sign-in with it shows that it reached the account first.
    EXPECT_FALSE(auth->holdsSignupPassword());
    secrets << client->currentSession()->accessToken;
    ASSERT_TRUE(awaitTask(client->signOut(SignOutScope::local)).isSuccess());
    ASSERT_TRUE(awaitTask(auth->signInWithPhone(kPassword, "05337654321")));
    secrets << client->currentSession()->accessToken;

    const QString everything = log.lines().join('\n') + '\n' + log.errors().join('\n') + '\n'
        + log.errorCauses().join('\n') + '\n' + errors.join('\n');
    // A search through an empty log would pass without proving anything.
    EXPECT_GT(log.lines().size(), 5);
    for (const QString &secret : secrets) {
        // contains() is true for an empty text, so a secret that was never obtained would look
        // like a leak.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(everything.contains(secret)) << qPrintable(secret.left(12));
    }
}
