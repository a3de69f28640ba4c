// The controller's sign-in operations over an in-memory auth service: the wrong-password lock
// seen through the operations (requests counted), the phone sign-in's fallback to an older
// account, sign-ups with and without a confirmation step, the code steps, the clean-up gate,
// the analytics events, and a captured log that holds no password, code or token.

#include "fake_auth_backend.h"

#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/recording_analytics.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;
using kp::test::FakeAuthBackend;

namespace {

const QString kEmail = QStringLiteral("ayse@example.com");
const QString kPassword = QStringLiteral("Kalem-Defter-93");
// Older phone accounts are email accounts in disguise: the number's digits, an at sign and this
// domain, as in the account the phone sign-in test adds.
const QString kDomain = QStringLiteral("tel.example.com");
const QString kWrongPassword = QStringLiteral("yanlis-parola-7");

class AuthOps : public ::testing::Test
{
protected:
    // Events go to the recorder, where the tests read their names and parameters. GoogleTest runs
    // this before each test body, so every controller made there gets an analytics service that is
    // already set up.
    void SetUp() override { analytics.init(&recorder, nullptr); }

    // Builds a controller on the fixture's fakes. A test that wants the clean-up gate must set
    // gateOpen before calling this, because the hook is installed only if it holds a value at this
    // moment. The collaborators point into the fixture, and the tests keep the controller as a
    // local, so it is gone before they are.
    std::unique_ptr<AuthController> makeController()
    {
        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return backend; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        c.phoneSignupDomain = kDomain;
        c.secureStore = secure;
        if (gateOpen.has_value())
            c.finishSessionCleanup = [this]() -> QCoro::Task<bool> {
                // Counted before the answer, so a refused run counts as well.
                ++gateRuns;
                // Read at each run, not when the controller is made: a test can open the gate
                // later for the same controller.
                co_return *gateOpen;
            };
        auto auth = std::make_unique<AuthController>(c);
        // Comes after the construction because a signal emitted earlier would not reach the
        // controller. It carries the session the fake holds at that point, which is none in a
        // fresh fixture.
        backend.emitAuthInitial();
        return auth;
    }
    // The names in the order they were sent, without parameters, so that one comparison checks
    // both the order and that no extra event was sent.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &e : recorder.events)
            names << e.first;
        return names;
    }

    // Adds two ways to announce auth events that no request of the test triggers. Both send the
    // session currently held by the fake.
    struct Backend : FakeAuthBackend
    {
        void emitAuthInitial() { emit authStateChanged(AuthEvent::initialSession, session); }
        void onAuthStateRecovery() { emit authStateChanged(AuthEvent::passwordRecovery, session); }
    } backend;
    // The order of these members matters: the guest service below is built from the secure store,
    // the ledger, the clock and the ids, and members are initialized in the order they are
    // declared.
    kp::test::TestLedger ledger;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<SecureStore> secure
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    GuestModeService guest { secure, ledger.handle(), clock, ids };
    kp::test::RecordingAnalytics recorder;
    // After the recorder, so it is destroyed before the recorder it writes to.
    AnalyticsService analytics;
    // Three states: no value means no gate is installed, false a gate that refuses, true a gate
    // that lets the call go on.
    std::optional<bool> gateOpen;
    int gateRuns = 0;
};

} // namespace

// The number of "token" requests is the measure here: it grows with each try that reaches the
// backend and stands still while a lock holds. The fake clock moves only through advance(), so
// every remaining time is exact.
TEST_F(AuthOps, WrongPasswordsLockThroughTheOperationsWithoutReachingTheBackend)
{
    backend.addAccount(kEmail, kPassword);
    auto auth = makeController();
    const QString wrong = QStringLiteral("E-posta veya şifre hatalı");

    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kWrongPassword)));
        // Up to and with the sixth, each try reaches the backend and shows the normal message.
        EXPECT_EQ(auth->errorMessage(), wrong);
        EXPECT_EQ(backend.count("token"), i);
    }
    // Within the 30 s lock: the wait message, and no request, even with the right password.
    clock.advance(10'001);
    EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    // 30,000 ms minus the 10,001 ms passed leaves 19,999 ms, shown as 20 seconds: the rest is
    // rounded up, so the user is never told a time that is too short.
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("Çok fazla hatalı deneme. 20 saniye sonra tekrar deneyin."));
    EXPECT_EQ(backend.count("token"), 6);
    // The refused try returns without a request and must not leave the screen busy.
    EXPECT_FALSE(auth->isLoading());

    // Each later wrong try, once its lock has passed, doubles the lock: 60, 120, 240, then 300.
    const qint64 locks[] = { 30'000, 60'000, 120'000, 240'000 };
    // Each wait is exactly as long as the lock before it, so a lock must be over at its full
    // length and not a millisecond later. The seventh failure starts 60 s, the eighth 120 s, the
    // ninth 240 s. A lock that lasted longer would show the wait text instead of the
    // wrong-password message.
    for (int i = 0; i < 3; ++i) {
        clock.advance(locks[i]);
        EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kWrongPassword)));
        EXPECT_EQ(auth->errorMessage(), wrong);
    }
    clock.advance(locks[3]);
    EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kWrongPassword))); // the tenth
    // Six tries before the first lock, three in the loop and the tenth: the two tries made under a
    // lock so far, or any other blocked one, would not be in this number.
    EXPECT_EQ(backend.count("token"), 10);
    clock.advance(1); // right after the five-minute lock started
    EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    // 299,999 ms are left, which rounds up to 5 minutes. From a minute on the text speaks of
    // minutes. The doubling would have given 480 s here, so this also shows the cap at 300 s.
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("Çok fazla hatalı deneme. 5 dakika sonra tekrar deneyin."));
    EXPECT_EQ(backend.count("token"), 10);

    // After the lock the right password signs in and the count starts again.
    clock.advance(300'000);
    EXPECT_TRUE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(auth->failedAttempts(), 0);
    // A successful sign-in also writes the user's id to the secure store, and it must match the
    // controller's.
    EXPECT_EQ(awaitTask(secure->read(QStringLiteral("user_id"))).value(), auth->userId());
}

// Both loops make eight tries, more than the six that start a lock, so a failure counted by
// mistake would show up in the counter and as a wait message.
TEST_F(AuthOps, OnlyWrongPasswordCodesCountTowardTheLock)
{
    backend.addAccount(kEmail, kPassword, /*confirmed=*/false);
    auto auth = makeController();
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    // An unconfirmed address is no error and no wrong password: the code step waits.
    EXPECT_EQ(auth->failedAttempts(), 0);
    EXPECT_EQ(auth->status(), AuthStatus::EmailNotVerified);
    EXPECT_EQ(auth->pendingVerificationEmail(), kEmail);
    EXPECT_TRUE(auth->errorMessage().isEmpty());

    // The password is wrong this time, but without an answer nobody has judged it, so the counter
    // must stay at zero.
    backend.offline = true;
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kWrongPassword)));
    EXPECT_EQ(auth->failedAttempts(), 0);
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin."));
}

// A number is tried first as a phone account and then as the older email account. After the second
// succeeds the user is signed in, yet the number still has to be confirmed by a code. How that
// code is asked for depends on whether the account already carries the number.
TEST_F(AuthOps, PhoneSignInFallsBackToTheOlderAccountAndAsksToConfirmItsNumber)
{
    struct Case
    {
        const char *name;
        QString accountPhone; // the number the older account carries ("" for none)
        // Decides the type sent with the code: "sms" when the account has the number,
        // "phone_change" when the number is being added.
        bool otpIsSms;
        const char *linkRequest;
    };
    const Case cases[] = {
        { "same number, not confirmed", QStringLiteral("905321234567"), true, "otp" },
        { "no number yet", QString(), false, "user" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's backend serves both cases, so accounts, requests and session are cleared
        // by hand. Without this the second case would see the first one's requests in its exact
        // list.
        backend.accounts.clear();
        backend.requests.clear();
        backend.session.reset();
        BackendSession &old
            = backend.addAccount(QStringLiteral("905321234567@") + kDomain, kPassword);
        old.phone = c.accountPhone;
        auto auth = makeController();

        EXPECT_TRUE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("0532 123 45 67"))));
        EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
        // The first token request is for the phone account and is refused, the second for the
        // older account succeeds, and the third entry asks for the code: "otp" for a number
        // already there, "user" to put one on the account.
        EXPECT_EQ(backend.requests,
            QStringList({ "token", "token", QString::fromLatin1(c.linkRequest) }));
        EXPECT_TRUE(auth->phoneVerificationNeeded());
        EXPECT_EQ(auth->pendingPhoneNumber(), QStringLiteral("+905321234567"));
        EXPECT_EQ(auth->otpIsSms(), c.otpIsSms);
        EXPECT_TRUE(auth->otpSent());
        EXPECT_FALSE(auth->isLinkingLegacyPhoneAccount());
        // One of the two token requests failed, but the sign-in as a whole succeeded, so nothing
        // counts toward the lock.
        EXPECT_EQ(auth->failedAttempts(), 0);

        // The code confirms the number and the other sessions end.
        EXPECT_TRUE(awaitTask(auth->verifyPhoneCode(FakeAuthBackend::kCode)));
        EXPECT_EQ(backend.lastOtpType, c.otpIsSms ? "sms" : "phone_change");
        EXPECT_FALSE(auth->phoneVerificationNeeded());
        EXPECT_TRUE(auth->pendingPhoneNumber().isEmpty());
        EXPECT_EQ(backend.requests.last(), "logout");
    }
}

// One wrong phone sign-in makes two refused requests but must count once. Otherwise a phone user
// would reach the lock after three tries instead of six.
TEST_F(AuthOps, PhoneSignInCountsOnlyTheFallbacksOwnFailure)
{
    auto auth = makeController();
    EXPECT_FALSE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("0532 123 45 67"))));
    EXPECT_EQ(backend.requests, QStringList({ "token", "token" }));
    EXPECT_EQ(auth->failedAttempts(), 1);
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("E-posta veya şifre hatalı"));

    // A number that is no mobile number fails before any request and without the busy flag.
    backend.requests.clear();
    EXPECT_FALSE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("0212 123 45 67"))));
    EXPECT_TRUE(backend.requests.isEmpty());
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("Geçerli bir cep numarası girin"));
    EXPECT_FALSE(auth->isLoading());
}

TEST_F(AuthOps, EmailSignUpWithAndWithoutConfirmation)
{
    auto auth = makeController();
    // The spaces around the address are trimmed, as the pending address below shows.
    EXPECT_TRUE(awaitTask(auth->signUpWithEmail(QStringLiteral("  yeni@example.com "), kPassword)));
    EXPECT_EQ(auth->status(), AuthStatus::EmailNotVerified);
    EXPECT_EQ(auth->pendingVerificationEmail(), QStringLiteral("yeni@example.com"));
    // The sign-up event is sent when the account is made, before the address is confirmed.
    EXPECT_EQ(eventNames(), QStringList({ "kayit_tamamlandi" }));

    // A wrong code leaves the pending address in place, so the resend and the next try still know
    // which account they are for.
    EXPECT_FALSE(awaitTask(auth->verifyEmailCode(QStringLiteral("000000"))));
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("Doğrulama kodu hatalı veya süresi dolmuş"));
    EXPECT_TRUE(awaitTask(auth->resendVerificationEmail()));
    // The code is accepted with a leading space, as it may be pasted from a mail.
    EXPECT_TRUE(awaitTask(auth->verifyEmailCode(QStringLiteral(" ") + FakeAuthBackend::kCode)));
    EXPECT_EQ(backend.lastOtpType, "signup");
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_TRUE(auth->pendingVerificationEmail().isEmpty());

    // The same address again: already in use, with the failure's code in analytics.
    EXPECT_FALSE(awaitTask(auth->signUpWithEmail(QStringLiteral("yeni@example.com"), kPassword)));
    EXPECT_TRUE(auth->emailAlreadyInUse());
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("Bu e-posta adresi zaten kullanımda"));
    // Exactly two events: confirming the address sent none of its own between the sign-up and the
    // failed one.
    ASSERT_EQ(recorder.events.size(), 2);
    EXPECT_EQ(recorder.events[1].first, "kayit_basarisiz");
    EXPECT_EQ(recorder.events[1].second.value("kod").toString(), "email_already_in_use");

    // With autoconfirm the backend answers a sign-up with a session, so there is no code step. The
    // success also clears the flag left by the failed sign-up.
    backend.autoconfirm = true;
    EXPECT_TRUE(awaitTask(auth->signUpWithEmail(QStringLiteral("hemen@example.com"), kPassword)));
    EXPECT_FALSE(auth->emailAlreadyInUse());
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(auth->userId(), backend.session->userId);
}

// The password has to survive from the sign-up form to the code step, since it is written to the
// account after the code. Here it must be gone once that is done.
TEST_F(AuthOps, PhoneSignUpHoldsThePasswordOnlyUntilTheCodeStep)
{
    auto auth = makeController();
    EXPECT_TRUE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("+90 533 765 43 21"))));
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_EQ(auth->pendingPhoneNumber(), QStringLiteral("+905337654321"));
    EXPECT_TRUE(auth->holdsSignupPassword());
    // Unlike the email sign-up, the phone sign-up reports its event only after the code is
    // accepted, as the list further down shows.
    EXPECT_TRUE(recorder.events.isEmpty());

    EXPECT_TRUE(awaitTask(auth->resendPhoneCode()));
    EXPECT_TRUE(awaitTask(auth->verifyPhoneSignUpCode(FakeAuthBackend::kCode)));
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_FALSE(auth->holdsSignupPassword());
    EXPECT_TRUE(auth->pendingPhoneNumber().isEmpty());
    // The held password was written to the account after the code (the backend answered that
    // it already had it, which counts as done).
    EXPECT_EQ(backend.requests, QStringList({ "signup", "resend", "verify", "user" }));
    EXPECT_EQ(eventNames(), QStringList({ "kayit_tamamlandi" }));

    // The same number again: the phone form's own text.
    EXPECT_FALSE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("05337654321"))));
    EXPECT_TRUE(auth->emailAlreadyInUse());
    EXPECT_EQ(auth->errorMessage(),
        QStringLiteral("Bu numarayla zaten bir hesap var. Giriş yapın; şifrenizi "
                       "hatırlamıyorsanız \"Şifremi Unuttum\"a dokunun."));
}

// The two ways out are tried one after the other, each with a fresh sign-up, because the first
// already drops the password.
TEST_F(AuthOps, AHeldSignUpPasswordGoesWhenTheCodeScreenIsLeftOrTheUserSignsOut)
{
    auto auth = makeController();
    ASSERT_TRUE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("05337654321"))));
    auth->abandonPhoneSignUp();
    EXPECT_FALSE(auth->holdsSignupPassword());

    ASSERT_TRUE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("05441112233"))));
    // Only the backend's event is sent, with no call to the controller's sign-out: the password
    // must go however the session ended.
    emit backend.authStateChanged(AuthEvent::signedOut, std::nullopt);
    EXPECT_FALSE(auth->holdsSignupPassword());
}

// Takes sendSmsCode through its three results: hesapYok for a number without an account, hata for
// a bad number or no connection, gonderildi for a code sent.
TEST_F(AuthOps, SmsCodeSignInAndItsOutcomes)
{
    backend.addAccount(QStringLiteral("+905321234567"), kPassword);
    auto auth = makeController();
    EXPECT_EQ(awaitTask(auth->sendSmsCode(QStringLiteral("0555 000 00 00"), false)),
        SmsKodSonucu::hesapYok);
    // hesapYok is a result for the screen to act on, not a failure, so it leaves no error text.
    EXPECT_TRUE(auth->errorMessage().isEmpty());
    EXPECT_EQ(
        awaitTask(auth->sendSmsCode(QStringLiteral("0212 000 00 00"), false)), SmsKodSonucu::hata);
    // Neither attempt above sent a code, so there is no number to check this one against, even
    // though the code itself is right.
    EXPECT_FALSE(awaitTask(auth->verifySmsCode(FakeAuthBackend::kCode)));
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("Doğrulanacak telefon numarası bulunamadı"));

    EXPECT_EQ(awaitTask(auth->sendSmsCode(QStringLiteral("0532 123 45 67"), false)),
        SmsKodSonucu::gonderildi);
    EXPECT_EQ(auth->smsPhone(), QStringLiteral("+905321234567"));
    EXPECT_TRUE(awaitTask(auth->verifySmsCode(FakeAuthBackend::kCode)));
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    ASSERT_EQ(recorder.events.size(), 1);
    EXPECT_EQ(recorder.events[0].first, "giris_tamamlandi");
    EXPECT_EQ(recorder.events[0].second.value("yontem").toString(), "sms");
    EXPECT_EQ(awaitTask(secure->read(QStringLiteral("user_id"))).value(), auth->userId());

    backend.offline = true;
    // Without a connection the result is hata, not hesapYok: a missing answer says nothing about
    // the account. The busy flag must fall on this path too.
    EXPECT_EQ(
        awaitTask(auth->sendSmsCode(QStringLiteral("0532 123 45 67"), true)), SmsKodSonucu::hata);
    EXPECT_FALSE(auth->isLoading());
}

// The gate comes before the request in each of these five calls. While it refuses, the call fails
// and the backend sees nothing.
TEST_F(AuthOps, SignInsAndSignUpsWaitForTheCleanUpGate)
{
    // Set before makeController, which installs the hook only if there is a value.
    gateOpen = false;
    backend.addAccount(kEmail, kPassword);
    auto auth = makeController();
    EXPECT_FALSE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    EXPECT_FALSE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("05321234567"))));
    EXPECT_FALSE(awaitTask(auth->signUpWithEmail(QStringLiteral("b@example.com"), kPassword)));
    EXPECT_FALSE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("05321234567"))));
    EXPECT_EQ(
        awaitTask(auth->sendSmsCode(QStringLiteral("05321234567"), true)), SmsKodSonucu::hata);
    // One run for each of the five calls; the phone sign-in, with its possible second request,
    // asks only once.
    EXPECT_EQ(gateRuns, 5);
    EXPECT_TRUE(backend.requests.isEmpty());

    gateOpen = true;
    EXPECT_TRUE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    // The gate is asked again on the next call; an earlier answer is not kept.
    EXPECT_EQ(gateRuns, 6);
}

TEST_F(AuthOps, PasswordChangeRecoveryAndOtherSessions)
{
    backend.addAccount(kEmail, kPassword);
    auto auth = makeController();
    // Nobody signed in: the session has ended.
    EXPECT_FALSE(awaitTask(auth->changePassword(kPassword, QStringLiteral("Yeni-Sifre-42"))));
    EXPECT_EQ(
        auth->errorMessage(), QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın."));

    ASSERT_TRUE(awaitTask(auth->signInWithEmail(kEmail, kPassword)));
    EXPECT_FALSE(awaitTask(auth->changePassword(kWrongPassword, QStringLiteral("Yeni-Sifre-42"))));
    EXPECT_EQ(auth->errorMessage(), QStringLiteral("Mevcut şifreniz hatalı"));
    // A wrong current password counts with the same counter as a wrong sign-in, so this form
    // cannot be used to try passwords past the lock. The change that succeeds next sets it back to
    // zero.
    EXPECT_EQ(auth->failedAttempts(), 1);
    EXPECT_TRUE(awaitTask(auth->changePassword(kPassword, QStringLiteral("Yeni-Sifre-42"))));
    EXPECT_EQ(auth->failedAttempts(), 0);
    EXPECT_EQ(backend.accounts[kEmail].password, QStringLiteral("Yeni-Sifre-42"));

    EXPECT_TRUE(awaitTask(auth->sendPasswordResetEmail(QStringLiteral(" ayse@example.com"))));
    EXPECT_EQ(backend.lastRedirect, QStringLiteral("kalvorenplus://sifre-yenile"));
    // The event alone puts the controller into recovery. From there the new password is set
    // without the current one, and success ends the recovery.
    backend.onAuthStateRecovery();
    EXPECT_TRUE(auth->passwordRecovery());
    EXPECT_TRUE(awaitTask(auth->completePasswordRecovery(QStringLiteral("Ucuncu-Sifre-7"))));
    EXPECT_FALSE(auth->passwordRecovery());

    EXPECT_TRUE(awaitTask(auth->signOutOtherSessions()));
    // Ending the other sessions must leave this one in place; the refresh after it needs it.
    EXPECT_TRUE(backend.session.has_value());
    EXPECT_TRUE(awaitTask(auth->refreshSession()));
}

// Works on the repository directly, without a controller, since the refusal is made there.
TEST_F(AuthOps, UnforcedSignOutRefusesWhileUploadsWait)
{
    backend.addAccount(kEmail, kPassword);
    // Captured by reference below, so it must outlive the repository. The two numbers differ so
    // the message shows which is which.
    PendingUploads pending { 3, 2 };
    AuthRepository repository({ [this]() -> BackendClient & { return backend; },
        [&pending]() -> QCoro::Task<Result<PendingUploads>> { co_return Success(pending); } });
    // Signs in on the backend itself, so there is a session that the refusal must keep and the
    // forced sign-out must end.
    awaitTask(backend.signInWithPassword({ kEmail, {} }, kPassword));

    const Result<> refused = awaitTask(repository.signOut(false));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("unsynced_data"));
    EXPECT_TRUE(refused.failure().message().contains(QStringLiteral(" 3 kayıt ve 2 bekleyen")));
    EXPECT_EQ(backend.count("logout"), 0);

    // The same uploads still wait; the argument true alone makes the difference.
    EXPECT_TRUE(awaitTask(repository.signOut(true)).isSuccess());
    EXPECT_FALSE(backend.session.has_value());
}

TEST_F(AuthOps, ACapturedLogHoldsNoPasswordCodeOrToken)
{
    // Starts before the controller is made, so that lines logged during its construction are
    // caught as well.
    kp::test::LogCapture log;
    auto auth = makeController();
    ASSERT_TRUE(awaitTask(auth->signUpWithPhone(kPassword, QStringLiteral("0533 765 43 21"))));
    // A wrong code takes the failure path, where an error and its cause could carry the input into
    // the log. The wrong password further down does the same for the sign-in.
    ASSERT_FALSE(awaitTask(auth->verifyPhoneSignUpCode(QStringLiteral("111111"))));
    ASSERT_TRUE(awaitTask(auth->verifyPhoneSignUpCode(FakeAuthBackend::kCode)));
    // The event tells the controller that the session ended, and the reset removes it from the
    // fake. Both are needed for the sign-ins below to start signed out on either side.
    emit backend.authStateChanged(AuthEvent::signedOut, std::nullopt);
    backend.session.reset();
    ASSERT_FALSE(awaitTask(auth->signInWithPhone(kWrongPassword, QStringLiteral("05337654321"))));
    ASSERT_TRUE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("05337654321"))));

    // Plain lines, errors and causes are searched together with the message shown to the user, so
    // a secret is found wherever it ends up.
    const QString everything = log.lines().join('\n') + log.errors().join('\n')
        + log.errorCauses().join('\n') + auth->errorMessage();
    // An empty capture would let every check below pass without proving anything.
    EXPECT_FALSE(log.lines().isEmpty());
    // The successful sign-in asserted above guarantees the session whose access token is read
    // here.
    for (const QString &secret : { kPassword, kWrongPassword, FakeAuthBackend::kCode,
             QStringLiteral("111111"), backend.session->accessToken })
        EXPECT_FALSE(everything.contains(secret)) << secret;
}
