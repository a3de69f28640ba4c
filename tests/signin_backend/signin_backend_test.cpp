// The sign-in screens' holders against a real gateway: registration by e-mail (code from the
// outbox, verified, signed in) and by phone (the SMS code screen), each ending on the home
// with the records kept without an account; the login's wrong-password text and its routes by
// the number of businesses; the SMS password reset with the gateway's own remaining tries and
// its "cok_fazla" error answer.

#include "client_fixture.h"

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/auth_controller.h"
#include "features/auth/email_verification_state.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/login_form.h"
#include "features/auth/phone_code_state.h"
#include "features/auth/phone_continue_state.h"
#include "features/auth/phone_password_reset_form.h"
#include "features/auth/register_form.h"
#include "features/auth/sign_in_helpers.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"
#include "features/business/user_business_download.h"
#include "features/signin/sign_in_services_for.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <QSignalSpy>
#include <QTest>

using namespace kp;
using namespace kp::test;

namespace {

// Puts the sign-in screens' state holders on a real AuthController and BusinessService, which talk
// to the gateway through one client. Each holder gets the same services, so one screen carries on
// where another stopped, as the code screen does after the registration form. Tests drive a holder
// by its run or submit calls and read the outcome from signal spies: routes, errors, questions.
// Tests about guest records call startAsGuest() before the sign-in, then check under which user id
// the business ended up.
class SignInBackend : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function; without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        client = makeClient();
        awaitTask(client->start());
        auto backendFn = [this]() -> BackendClient & { return *client; };

        AuthController::Collaborators a;
        a.backend = backendFn;
        a.guestMode = [this]() -> GuestModeService & { return guest; };
        a.analytics = &analytics;
        a.secureStore = secure;
        auth = std::make_unique<AuthController>(a);

        BusinessService::Collaborators b;
        b.ledger = ledger.handle();
        b.backend = backendFn;
        b.selection = std::make_shared<SettingsService>(secure, backendFn, Clock::system());
        // Works on this test's ledger and client, so businesses inserted on the server can reach
        // the local list that decides the route.
        b.sync = std::make_shared<EngineSyncPort>(UserBusinessDownload(ledger.handle(), backendFn));
        b.analytics = &analytics;
        businesses = std::make_unique<BusinessService>(b);
    }
    void TearDown() override
    {
        // Both go before the base tears down; left to the destructor they would outlive
        // ClientTest::TearDown().
        businesses.reset();
        auth.reset();
        ClientTest::TearDown();
    }

    SignInServices services()
    {
        // Hands out the fixture's own objects, so auth and businesses must exist by now, and a
        // holder should not be used after TearDown.
        return signInServicesOver(
            { *auth, *businesses, guest, preferences, window, *client, nullptr, &analytics });
    }
    // Works for a state class with a default constructor and setServices(). The caller owns the
    // holder, and its spies have to be attached before the call they watch.
    template <typename T> std::unique_ptr<T> holder()
    {
        auto h = std::make_unique<T>();
        h->setServices(services());
        return h;
    }
    /// Guest mode on with its business: the records kept without an account.
    void startAsGuest()
    {
        const Result<db::Business> started = awaitTask(guest.startGuestMode());
        ASSERT_TRUE(started.isSuccess());
        // The guest service creates the business; the business service learns of it only through
        // this call.
        awaitTask(businesses->setGuestBusiness(started.value()));
    }
    /// The guest business now belongs to the user.
    void expectGuestBusinessMoved()
    {
        // The move may still be running when the sign-in returns, so this turns the event loop
        // until it ends, 10 seconds at most. A failure here ends only this helper, not the calling
        // test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isGuestMigrationRunning(); }, 10'000));
        EXPECT_FALSE(awaitTask(guest.isGuestModeActive()));
        const int owned
            = ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE user_id = ?"),
                { auth->userId() });
        // Exactly one: 0 would mean the business stayed under the guest id, 2 that it was added
        // twice.
        EXPECT_EQ(owned, 1);
    }
    // The newest route's path, or an empty string when none was asked for, so a comparison fails
    // with a readable message instead of reading an empty list.
    static QString route(const QSignalSpy &routes)
    {
        return routes.isEmpty() ? QString() : routes.last().at(0).toString();
    }

    std::unique_ptr<HttpBackendClient> client;
    TestLedger ledger;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<SecureStore> secure
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    GuestModeService guest { secure, ledger.handle(), Clock::system(), ids };
    AnalyticsService analytics;
    MemoryPreferences preferences;
    FrontWindow window;
    // Declared after the members their getters and pointers refer to, so they could not outlive
    // them even without TearDown.
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<BusinessService> businesses;
};

} // namespace

TEST_F(SignInBackend, RegisterByEmailEndsSignedInWithTheGuestRecords)
{
    // The sign-up waits for the code sent to the address.
    startAsGuest();
    {
        auto form = holder<RegisterForm>();
        QSignalSpy routes(form.get(), &SignInScreenState::navigationRequested);
        // The spaces are deliberate: the pending address checked below must come out trimmed.
        form->setEmailText(QStringLiteral(" ayse@example.com "));
        form->setPasswordText(kPassword);
        awaitTask(form->submitRegistration());
        ASSERT_EQ(route(routes), u"/email-verification");
        EXPECT_EQ(auth->pendingVerificationEmail(), u"ayse@example.com");

        auto verification = holder<EmailVerificationState>();
        QSignalSpy next(verification.get(), &SignInScreenState::navigationRequested);
        QSignalSpy errors(verification.get(), &SignInScreenState::errorShown);
        awaitTask(verification->runSubmit(QStringLiteral("000000")));
        EXPECT_EQ(errors.size(), 1) << "a wrong code keeps the screen";
        // One wrong try does not use the code up; the same one still verifies.
        awaitTask(verification->runSubmit(lastCode(QStringLiteral("ayse@example.com"))));
        ASSERT_EQ(route(next), u"/business-selection");
        EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
        EXPECT_TRUE(client->isSignedIn());
        expectGuestBusinessMoved();
        // Load only after the move has ended, or the list could miss the moved business. With that
        // single business the first route is the home, not the selection screen.
        awaitTask(businesses->loadBusinesses(true));
        EXPECT_EQ(firstRouteAfterSignIn(*businesses), u"/home");
    }
}

TEST_F(SignInBackend, RegisterByPhoneConfirmsTheNumberAndEndsOnTheHome)
{
    startAsGuest();
    auto form = holder<RegisterForm>();
    form->setKindName(QStringLiteral("telefon"));
    form->setPhoneText(QStringLiteral("0532 123 45 67"));
    form->setPasswordText(kPassword);
    QSignalSpy routes(form.get(), &SignInScreenState::navigationRequested);
    QSignalSpy success(form.get(), &SignInScreenState::successShown);
    // Declared outside the handler, because the code screen is needed after the handler has
    // returned.
    std::unique_ptr<PhoneCodeState> code;
    // submitRegistration() asks for the code in the middle of its run and goes on once the
    // question is answered. This handler plays the code screen and must be connected before the
    // submit, or nobody would answer and the await would hit its time limit.
    QObject::connect(
        form.get(), &SignInScreenState::questionAsked, form.get(), [&](const QString &q) {
            ASSERT_EQ(q, RegisterForm::kCodeQuestion);
            code = holder<PhoneCodeState>();
            QObject::connect(
                code.get(), &PhoneCodeState::verified, form.get(), [&] { form->answer(q, true); });
            code->start();
            // The outbox files the code under the international number without a plus: 0532 123 45
            // 67 becomes 905321234567.
            code->verify(lastCode(QStringLiteral("905321234567")));
        });
    awaitTask(form->submitRegistration());
    // Still null if the form never asked; the next line would then dereference nothing.
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->title(), u"Son bir adım");
    EXPECT_EQ(route(routes), u"/home");
    EXPECT_EQ(routes.last().at(2).toString(), u"reset");
    EXPECT_EQ(success.last().at(0).toString(), u"Hesabınız oluşturuldu!");
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    expectGuestBusinessMoved();

    // The password of the sign-up was written to the account.
    awaitTask(client->signOut(SignOutScope::local));
    // Signing in again from a signed-out client proves the server has the password. The number is
    // typed without spaces here and must still find the account.
    EXPECT_TRUE(awaitTask(auth->signInWithPhone(kPassword, QStringLiteral("05321234567"))));
}

TEST_F(SignInBackend, LoginShowsTheWrongPasswordTextAndRoutesByTheNumberOfBusinesses)
{
    const QString none = account(QStringLiteral("bos@example.com"));
    const QString two = account(QStringLiteral("iki@example.com"));
    const QString one = account(QStringLiteral("tek@example.com"));
    // The rows go into the server's database only, so the login has to fetch them before it can
    // choose a route.
    for (const auto &[id, owner] :
        { std::pair { "b-iki-1", two }, std::pair { "b-iki-2", two }, std::pair { "b-tek", one } })
        ASSERT_TRUE(
            db().exec("INSERT INTO businesses (id, user_id, name) VALUES ($1, $2, 'Dukkan')",
                { QByteArray(id), owner.toUtf8() }));
    Q_UNUSED(none);

    auto login = holder<LoginForm>();
    QSignalSpy errors(login.get(), &SignInScreenState::errorShown);
    QSignalSpy routes(login.get(), &SignInScreenState::navigationRequested);
    awaitTask(login->runSubmit(QStringLiteral("bos@example.com"), QStringLiteral("Yanlis-55")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), u"E-posta veya şifre hatalı");
    EXPECT_TRUE(routes.isEmpty());

    // No business leads to the setup, two to the selection, exactly one straight to the home.
    const std::pair<const char *, const char *> cases[] = {
        { "bos@example.com", "/business-setup" },
        { "iki@example.com", "/business-selection" },
        { "tek@example.com", "/home" },
    };
    for (const auto &[email, expected] : cases) {
        SCOPED_TRACE(email);
        awaitTask(client->signOut(SignOutScope::local));
        awaitTask(login->runSubmit(QString::fromLatin1(email), kPassword));
        // The spy keeps the earlier routes too, but no two cases expect the same one, so a login
        // that navigates nowhere cannot pass on its predecessor's route.
        EXPECT_EQ(route(routes), QString::fromLatin1(expected));
        EXPECT_EQ(routes.last().at(2).toString(), u"reset");
    }
    // Still the one error of the wrong password; the three good logins added none.
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(SignInBackend, PhoneResetCountsTheGatewaysTriesAndReadsItsErrorAnswers)
{
    signedUpByPhone(QStringLiteral("+905321234567"), kPassword);
    auto form = holder<PhonePasswordResetForm>();
    QSignalSpy errors(form.get(), &SignInScreenState::errorShown);
    QSignalSpy renewed(form.get(), &PhonePasswordResetForm::renewed);
    const QString number = QStringLiteral("0532 123 45 67");
    const QString newPassword = QStringLiteral("Yeni-Parola-71!");

    awaitTask(form->runSendCode(number));
    ASSERT_TRUE(form->codeSent()) << (errors.isEmpty() ? ""
                                                       : qPrintable(errors.last()[0].toString()));
    const QString code = lastCode(QStringLiteral("905321234567"));
    // Has to differ from the real code: if that happens to be 111111, 222222 is sent instead.
    const QString wrong = code == u"111111" ? QStringLiteral("222222") : QStringLiteral("111111");
    // A code allows five tries: after three wrong ones the text says 2 are left, and the next two
    // use those up, so the text drops the number.
    for (int i = 0; i < 3; ++i)
        awaitTask(form->runSaveNewPassword(number, wrong, newPassword));
    EXPECT_EQ(errors.last()[0].toString(), u"Kod hatalı. 2 deneme hakkınız kaldı.");
    for (int i = 0; i < 2; ++i)
        awaitTask(form->runSaveNewPassword(number, wrong, newPassword));
    EXPECT_EQ(errors.last()[0].toString(), u"Kod hatalı.");
    // The used-up code: the gateway answers 429 with {"durum": "cok_fazla"}.
    awaitTask(form->runSaveNewPassword(number, code, newPassword));
    EXPECT_EQ(errors.last()[0].toString(),
        u"Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin.");
    // None of the six saves so far may have changed the password.
    EXPECT_TRUE(renewed.isEmpty());

    // A new code sets the password; the login then takes it.
    form->backToNumber();
    awaitTask(form->runSendCode(number));
    // The outbox is read again, as the earlier code is spent; the new one starts with tries of its
    // own.
    awaitTask(
        form->runSaveNewPassword(number, lastCode(QStringLiteral("905321234567")), newPassword));
    ASSERT_EQ(renewed.size(), 1);
    // The signal carries the number as it was typed, not its international form.
    EXPECT_EQ(renewed[0][0].toString(), number);
    EXPECT_TRUE(awaitTask(auth->signInWithPhone(newPassword, number)));
}

TEST_F(SignInBackend, SmsSignInAsksBeforeAddingGuestRecordsToAnExistingAccount)
{
    // The account has to exist beforehand: the question is about adding records to an account
    // somebody already has.
    signedUpByPhone(QStringLiteral("+905321234567"), kPassword);
    startAsGuest();
    auto screen = holder<PhoneContinueState>();
    screen->start();
    QSignalSpy questions(screen.get(), &SignInScreenState::questionAsked);
    QSignalSpy routes(screen.get(), &SignInScreenState::navigationRequested);
    // Declines the merge and says yes to anything else asked. The deferral is checked inside the
    // handler because only there is the question still open; once answered, it is lifted.
    QObject::connect(
        screen.get(), &SignInScreenState::questionAsked, screen.get(), [&](const QString &q) {
            EXPECT_TRUE(auth->guestMigrationDeferred()) << "nothing moves before the answer";
            screen->answer(
                q, q == PhoneContinueState::kMergeQuestion ? QVariant(false) : QVariant(true));
        });
    awaitTask(screen->runSendCode(QStringLiteral("0532 123 45 67")));
    ASSERT_TRUE(screen->codeStep());
    awaitTask(screen->runVerify(lastCode(QStringLiteral("905321234567"))));
    // At least one, since other questions may follow, but the merge has to be asked first.
    ASSERT_GE(questions.size(), 1);
    EXPECT_EQ(questions[0][0].toString(), PhoneContinueState::kMergeQuestion);
    // The question's second argument is a map whose count tells the user how many records are at
    // stake, so it cannot be zero here.
    EXPECT_GT(questions[0][1].toMap().value("count").toInt(), 0);
    // "Ekleme": guest mode ends and the records stay under the guest id.
    EXPECT_FALSE(awaitTask(guest.isGuestModeActive()));
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE user_id = ?"),
                  { GuestModeService::guestUserId }),
        1);
    EXPECT_FALSE(auth->guestMigrationDeferred());
    // Remembered in international form, though it was typed as 0532 123 45 67.
    EXPECT_EQ(preferences.string(PhoneContinueState::kLastPhoneKey), u"+905321234567");
    // The account has no business of its own and the guest's did not move, so the user is sent to
    // set one up.
    EXPECT_EQ(route(routes), u"/business-setup");
}
