// The sign-in screens' holders without a window: the SMS password reset's answers (the texts
// as typed, an error status read like a success, a silent server after 20 s), the code
// screens' countdowns, the e-mail verification's checks and cooldown, and the login's failure
// display and first route.

#include "features/auth/email_verification_state.h"
#include "features/auth/login_form.h"
#include "features/auth/phone_code_state.h"
#include "features/auth/phone_continue_state.h"
#include "features/auth/phone_password_reset_form.h"
#include "features/signin/sign_in_world.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

// Shown for a missing answer and for an answer that cannot be understood; the user is not told
// which.
const QString kConnection
    = QStringLiteral("Bağlantı kurulamadı. İnternetinizi kontrol edip tekrar deneyin.");
// Strong enough to pass the form's password rule, unlike the "123456" used below as a weak one.
const QString kPassword = QStringLiteral("Gizli-Parola-93!");

// Returns the first argument of the latest emission. The spies keep growing through a test, so the
// last entry is the one that belongs to the step just run; with no emission the result is empty
// and the comparison fails without reading past the list.
QString lastText(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

} // namespace

// One form goes through the whole reset: code sent, a row of refusals, no answer, success, and
// back to the number. Keeping the same form shows that a refusal does not spoil the attempt after
// it.
TEST(PhoneResetFlow, EachAnswerShowsItsTextAndTheNumberGoesAsTyped)
{
    SignInWorld world;
    auto form = world.holder<PhonePasswordResetForm>();
    QSignalSpy errors(form.get(), &SignInScreenState::errorShown);
    QSignalSpy renewed(form.get(), &PhonePasswordResetForm::renewed);

    // A code is sent for the number exactly as typed, blanks included.
    world.auth.reply = FunctionResponse { 200, QJsonObject { { "durum", "gonderildi" } } };
    awaitTask(form->runSendCode(QStringLiteral("0532 123 45 67")));
    ASSERT_EQ(world.auth.calls.size(), 1);
    EXPECT_EQ(world.auth.calls[0].name, u"telefon-sifre-sifirla");
    EXPECT_EQ(world.auth.calls[0].timeoutMs, 20'000);
    EXPECT_EQ(world.auth.calls[0].body.toObject(),
        (QJsonObject { { "islem", "kod_gonder" }, { "telefon", "0532 123 45 67" } }));
    // The "gonderildi" state opens the second step. The refusals below start from there and must
    // not close it.
    EXPECT_TRUE(form->codeSent());
    EXPECT_EQ(form->sentText(),
        u"0532 123 45 67 numarasına bir kod gönderdik. Kodu ve yeni şifrenizi yazın.");
    EXPECT_TRUE(errors.isEmpty());

    struct Case
    {
        const char *name;
        FunctionResponse reply;
        // Null stands for the connection text.
        const char *shown;
    };
    // The "durum" value picks the text, not the HTTP status: 429 with "cok_fazla" gets its own
    // message, while 200 with an unknown state falls back to the connection text. "kalan" is
    // mentioned when it is 2; at 0 or absent the sentence about remaining tries is dropped.
    const Case cases[] = {
        { "wrong code, two tries left",
            { 400, QJsonObject { { "durum", "kod_hatali" }, { "kalan", 2 } } },
            "Kod hatalı. 2 deneme hakkınız kaldı." },
        { "wrong code, none left",
            { 400, QJsonObject { { "durum", "kod_hatali" }, { "kalan", 0 } } }, "Kod hatalı." },
        { "wrong code without tries", { 400, QJsonObject { { "durum", "kod_hatali" } } },
            "Kod hatalı." },
        { "too many, as an error status", { 429, QJsonObject { { "durum", "cok_fazla" } } },
            "Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin." },
        { "expired", { 400, QJsonObject { { "durum", "kod_suresi_doldu" } } },
            "Kodun süresi doldu. Yeni kod isteyin." },
        { "password refused", { 400, QJsonObject { { "durum", "sifre_gecersiz" } } },
            "Bu şifre kabul edilmedi, başka bir şifre seçin." },
        { "sms off", { 503, QJsonObject { { "durum", "sms_kapali" } } },
            "SMS ile şifre sıfırlama şu an kullanılamıyor. Lütfen daha sonra tekrar deneyin." },
        { "unknown state", { 200, QJsonObject { { "durum", "baska" } } }, nullptr },
        { "no state", { 200, QJsonObject { { "ok", true } } }, nullptr },
        { "body no object", { 500, QJsonValue(QStringLiteral("<html>")) }, nullptr },
        { "success body no object", { 200, QJsonValue(QJsonArray {}) }, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world.auth.reply = c.reply;
        awaitTask(form->runSaveNewPassword(
            QStringLiteral("0532 123 45 67"), QStringLiteral("123456"), kPassword));
        EXPECT_EQ(lastText(errors), c.shown ? QString::fromUtf8(c.shown) : kConnection);
        EXPECT_TRUE(form->codeSent()) << "the step stays";
        EXPECT_FALSE(form->working());
    }
    // Checked after the loop, so it covers every refusal: none of them may announce a renewed
    // password.
    EXPECT_TRUE(renewed.isEmpty());
    // The number keeps its blanks here too, so both steps send the server the same spelling, and
    // the password goes unchanged.
    EXPECT_EQ(world.auth.calls.last().body.toObject(),
        (QJsonObject { { "islem", "sifre_yenile" }, { "telefon", "0532 123 45 67" },
            { "kod", "123456" }, { "yeni_sifre", kPassword } }));

    // No answer at all is the connection text too.
    world.auth.reply.reset();
    awaitTask(form->runSaveNewPassword("0532 123 45 67", "123456", kPassword));
    EXPECT_EQ(lastText(errors), kConnection);

    world.auth.reply = FunctionResponse { 200, QJsonObject { { "durum", "tamam" } } };
    QSignalSpy success(form.get(), &SignInScreenState::successShown);
    awaitTask(form->runSaveNewPassword("0532 123 45 67", "123456", kPassword));
    // The signal carries the number as typed, so whoever opened the reset can put it back into its
    // own field.
    ASSERT_EQ(renewed.size(), 1);
    EXPECT_EQ(renewed[0][0].toString(), u"0532 123 45 67");
    EXPECT_EQ(lastText(success), u"Şifreniz yenilendi. Yeni şifrenizle giriş yapabilirsiniz.");

    // "Kod gelmedi, tekrar gönder" goes back to the number.
    form->backToNumber();
    EXPECT_FALSE(form->codeSent());
}

// Uses the world's clock to stand just before and exactly at the limit, without waiting twenty
// real seconds.
TEST(PhoneResetFlow, ASilentServerShowsTheConnectionTextAfterTwentySeconds)
{
    SignInWorld world;
    world.auth.silent = true;
    auto form = world.holder<PhonePasswordResetForm>();
    QSignalSpy errors(form.get(), &SignInScreenState::errorShown);

    // Starts the call and returns, unlike the awaited runSendCode(), so the form can be looked at
    // while the request is still open. The event loop is then run so the start can take effect.
    form->sendCode(QStringLiteral("05321234567"));
    QCoreApplication::processEvents();
    ASSERT_EQ(world.auth.calls.size(), 1);
    EXPECT_TRUE(form->working());
    // Dropped because the form is still working; the call count stays at 1.
    form->sendCode(QStringLiteral("05321234567"));
    EXPECT_EQ(world.auth.calls.size(), 1) << "one call at a time";

    // 19,999 ms is one short of the 20,000 ms limit, so nothing may show yet. The single
    // millisecond after it completes the time-out.
    world.clock.advance(19'999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(form->working());
    world.clock.advance(1);
    // The 2000 ms here are real time, given to the event loop to deliver the signal; the world's
    // clock does not move during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 2000));
    EXPECT_EQ(lastText(errors), kConnection);
    EXPECT_FALSE(form->working());
    EXPECT_FALSE(form->codeSent());

    // A late answer after the time-out changes nothing.
    world.auth.reply = FunctionResponse { 200, QJsonObject { { "durum", "gonderildi" } } };
    // The released answer is a success, which would open the code step if the form still listened.
    // A second error would also show in the count.
    emit world.auth.released();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->codeSent());
    EXPECT_EQ(errors.size(), 1);
}

// Each call breaks one rule and keeps its other fields valid, so a rule that stopped working would
// let its own call through.
TEST(PhoneResetFlow, InvalidFieldsSendNothing)
{
    SignInWorld world;
    world.auth.reply = FunctionResponse { 200, QJsonObject { { "durum", "tamam" } } };
    auto form = world.holder<PhonePasswordResetForm>();
    form->sendCode(QStringLiteral("0212 123 45 67")); // not a mobile number
    form->saveNewPassword("05321234567", "12345", kPassword, kPassword); // short code
    form->saveNewPassword("05321234567", "123456", kPassword, kPassword + " "); // repeat differs
    form->saveNewPassword("05321234567", "123456", "123456", "123456"); // a weak password
    // Gives a request that was started by mistake the chance to reach the backend, so the empty
    // list below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.auth.calls.isEmpty());
    // The comparison is exact: a trailing blank counts as a difference and is not trimmed away.
    EXPECT_EQ(form->repeatError(kPassword + " ", kPassword), u"Şifreler aynı değil");
}

// Moves the clock one second at a time, because the label and the help block have to be right at
// each step and not just at the end.
TEST(CodeCountdowns, ResendWaitsSixtySecondsAndHelpShowsFromTheThirtieth)
{
    SignInWorld world;
    auto code = std::make_unique<PhoneCodeState>();
    code->setServices(world.services());
    code->start();
    EXPECT_EQ(code->resendLabel(), u"Yeni kod gönder (60 sn)");
    EXPECT_FALSE(code->resendEnabled());
    QStringList labels;
    bool helpBefore30 = false;
    for (int second = 1; second <= 60; ++second) {
        world.clock.advance(1'000);
        // The label after second n is stored at index n - 1 and shows 60 - n. Index 58 is
        // therefore second 59 with one second left, and the last entry is second 60, where the
        // number disappears and the button opens.
        labels << code->resendLabel();
        if (second < 30) {
            // Collected over the first 29 seconds, so a help block that appeared early and
            // vanished again is caught too.
            helpBefore30 = helpBefore30 || code->helpShown();
        } else if (second == 30) {
            EXPECT_TRUE(code->helpShown()) << "secondsLeft 30";
        }
    }
    EXPECT_FALSE(helpBefore30);
    EXPECT_EQ(labels.first(), u"Yeni kod gönder (59 sn)");
    EXPECT_EQ(labels.at(58), u"Yeni kod gönder (1 sn)");
    EXPECT_EQ(labels.last(), u"Yeni kod gönder");
    EXPECT_TRUE(code->resendEnabled());
    // Five seconds beyond the end: the count must stop at 0 and not turn negative.
    world.clock.advance(5'000);
    EXPECT_EQ(code->secondsLeft(), 0) << "the countdown stays at 0";

    // In link mode the help block never shows.
    code->setLinkMode(true);
    EXPECT_FALSE(code->helpShown());

    // Fewer than six digits are refused before any call; letters do not count.
    EXPECT_EQ(code->codeError("12a45"), u"6 haneli kodu girin");
    // The blank is dropped and six digits remain, so there is no error. "12a45" above leaves four.
    EXPECT_EQ(code->codeError("123 456"), u"");
}

// Walks the screen through its states in order: no pending address, an address left by a sign-up,
// the wait after a resend, and the right code. The early checks depend on no sign-up having
// happened yet.
TEST(EmailVerification, ShortCodesAndMissingAddressesAreRefusedAndTheResendCoolsDown)
{
    SignInWorld world;
    auto screen = world.holder<EmailVerificationState>();
    QSignalSpy errors(screen.get(), &SignInScreenState::errorShown);

    screen->submitEmailCode(QStringLiteral("12345"));
    EXPECT_EQ(lastText(errors), u"Lütfen e-postanıza gelen 6 haneli kodu girin.");
    EXPECT_TRUE(world.auth.requests.isEmpty());
    // Letters are dropped first and the rest is cut at six: "12a3456789" becomes "123456789" and
    // then "123456".
    EXPECT_EQ(screen->codeInput(QStringLiteral("12a3456789")), u"123456");
    EXPECT_EQ(screen->explanation(),
        u"Hesabınızı kullanmaya başlamak için e-posta adresinize "
        u"gönderilen 6 haneli kodu girin.");

    // Without a pending address both actions say so.
    awaitTask(screen->runSubmit(QStringLiteral("123456")));
    EXPECT_EQ(lastText(errors), u"E-posta adresi bulunamadı");
    awaitTask(screen->runResend());
    EXPECT_EQ(lastText(errors), u"E-posta adresi bulunamadı");
    EXPECT_EQ(screen->countdown(), 0) << "a failed resend does not start the wait";

    // A sign-up leaves the address pending: the resend then cools down from 60 to 0.
    ASSERT_TRUE(awaitTask(world.controller->signUpWithEmail("ayse@example.com", kPassword)));
    // The sign-up ran on the controller and not on this screen, so the new text shows that the
    // screen reads the pending address from there.
    EXPECT_EQ(screen->explanation(),
        u"ayse@example.com adresine 6 haneli bir doğrulama kodu gönderdik. Kodu aşağıya girin.");
    EXPECT_EQ(screen->resendLabel(), u"Kodu tekrar gönder");
    awaitTask(screen->runResend());
    EXPECT_EQ(screen->resendLabel(), u"Tekrar gönder (60 sn)");
    EXPECT_FALSE(screen->resendEnabled());
    // 60 seconds less 59 leaves the last second, still counted in the label; one more brings the
    // plain label back.
    world.clock.advance(59'000);
    EXPECT_EQ(screen->resendLabel(), u"Tekrar gönder (1 sn)");
    world.clock.advance(1'000);
    EXPECT_EQ(screen->resendLabel(), u"Kodu tekrar gönder");

    // The right code opens the business selection, whatever the businesses.
    QSignalSpy routes(screen.get(), &SignInScreenState::navigationRequested);
    awaitTask(screen->runSubmit(FakeAuthBackend::kCode));
    // Exactly one route, although several submits and resends came before on this screen: the spy
    // starts right before the accepted code. No business was added in this test.
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes[0][0].toString(), u"/business-selection");
    EXPECT_EQ(routes[0][2].toString(), u"reset");
}

// Two accounts, so the kind of identifier can be told apart: a wrong password for an e-mail
// address shows an error, for a number it raises the notice. The routes are then checked with the
// phone account alone.
TEST(LoginFlow, FailuresShowTheirTextAndSuccessRoutesByTheBusinesses)
{
    SignInWorld world;
    world.auth.addAccount(QStringLiteral("ayse@example.com"), kPassword);
    const QString userId = world.auth.addAccount(QStringLiteral("+905321234567"), kPassword).userId;
    world.backend.signIn(userId); // the business context reads the same user
    auto login = world.holder<LoginForm>();
    QSignalSpy errors(login.get(), &SignInScreenState::errorShown);
    QSignalSpy notices(login.get(), &LoginForm::wrongNumberNotice);
    QSignalSpy routes(login.get(), &SignInScreenState::navigationRequested);

    awaitTask(login->runSubmit(QStringLiteral("ayse@example.com"), QStringLiteral("yanlis")));
    EXPECT_EQ(lastText(errors), u"E-posta veya şifre hatalı");
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(world.controller->errorMessage().isEmpty()) << "cleared after showing";

    awaitTask(login->runSubmit(QStringLiteral("0532 123 45 67"), QStringLiteral("yanlis")));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(lastText(notices).startsWith(u"Numara ya da şifre hatalı."));
    // Neither failure may have moved the user on; the first route has to come from the right
    // password.
    EXPECT_TRUE(routes.isEmpty());

    // The right password: no business yet, so the set-up.
    awaitTask(login->runSubmit(QStringLiteral("905321234567"), kPassword));
    // The account was stored as +905321234567. This sign-in and the two below type it as 905...,
    // 5... and 05..., and all must reach the same account.
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes[0][0].toString(), u"/business-setup");
    EXPECT_EQ(routes[0][2].toString(), u"reset");

    // Two businesses, none chosen: the selection; one chosen: the home.
    addBusinessRow(world.ledger, "b1", userId);
    addBusinessRow(world.ledger, "b2", userId);
    // The rows were put straight into the ledger, so the service has to load them before the route
    // can depend on them.
    awaitTask(world.service->loadBusinesses(true));
    ASSERT_FALSE(world.service->currentBusiness()) << "two businesses: none chosen yet";
    awaitTask(login->runSubmit(QStringLiteral("5321234567"), kPassword));
    EXPECT_EQ(routes.last()[0].toString(), u"/business-selection");
    // The assertion matters for the next step: if the choice failed, the login would lead to the
    // selection again and hide the cause.
    ASSERT_TRUE(awaitTask(world.service->selectBusiness(*world.service->findInList("b1"))));
    awaitTask(login->runSubmit(QStringLiteral("05321234567"), kPassword));
    EXPECT_EQ(routes.last()[0].toString(), u"/home");
}

// An address opens the e-mail reset even in Turkish, and a number opens the SMS reset even in
// English. The language decides just when the field is empty.
TEST(LoginFlow, ForgottenPasswordOpensTheResetByIdentifierAndLanguage)
{
    SignInWorld world;
    auto login = world.holder<LoginForm>();
    QSignalSpy routes(login.get(), &SignInScreenState::navigationRequested);
    QSignalSpy questions(login.get(), &SignInScreenState::questionAsked);
    QSignalSpy renewed(login.get(), &LoginForm::identifierRenewed);

    awaitTask(login->runForgotPassword(QStringLiteral("ayse@example.com"), QStringLiteral("tr")));
    awaitTask(login->runForgotPassword(QString(), QStringLiteral("en")));
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(routes[0][0].toString(), u"/forgot-password");
    EXPECT_EQ(routes[1][0].toString(), u"/forgot-password");

    // A number, or nothing typed in Turkish: the SMS reset, whose answer fills the identifier.
    QObject::connect(login.get(), &SignInScreenState::questionAsked, login.get(),
        [&](const QString &q, const QVariantMap &details) {
            login->answer(q,
                details.value("number").toString().isEmpty()
                    ? QVariant(QString())
                    : QVariant(QStringLiteral("0532 123 45 67")));
        });
    awaitTask(login->runForgotPassword(QStringLiteral(" 0532 123 45 67 "), QStringLiteral("en")));
    awaitTask(login->runForgotPassword(QString(), QStringLiteral("tr")));
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0][0].toString(), LoginForm::kPhoneResetQuestion);
    // The outer blanks are trimmed while those inside the number stay as typed.
    EXPECT_EQ(questions[0][1].toMap().value("number").toString(), u"0532 123 45 67");
    EXPECT_EQ(questions[1][1].toMap().value("number").toString(), u"");
    ASSERT_EQ(renewed.size(), 1) << "closing without a number changes nothing";
    EXPECT_EQ(renewed[0][0].toString(), u"0532 123 45 67");
    // Still the two from the e-mail reset: the SMS reset is asked as a question and does not
    // navigate.
    EXPECT_EQ(routes.size(), 2);
}

// Runs one unknown number through both intents. The sign-in intent stops to ask before going
// further; the sign-up intent goes straight on to the code.
TEST(PhoneContinueFlow, ANumberWithoutAccountAsksInTheSignInIntentOnly)
{
    struct Case
    {
        bool kayit;
        // An invalid QVariant is the dialog closed without a choice; in the sign-up row it is
        // unused, as no question comes.
        QVariant answer; // the not-found dialog's
        bool codeStep;
        const char *route;
        int otpRequests;
    };
    // The first request finds no account. A second goes out when the user chooses "yeni" or
    // already meant to sign up, so 2 requests go with the code step and 1 with the other answers.
    const Case cases[] = {
        { false, QStringLiteral("yeni"), true, nullptr, 2 },
        { false, QStringLiteral("sifre"), false, "/login", 1 },
        { false, QVariant(), false, nullptr, 1 },
        { true, QVariant(), true, nullptr, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kayit ? "sign-up intent" : c.answer.toString().toStdString());
        // A new world per case, so the request count starts from zero and no account made by an
        // earlier case is found.
        SignInWorld world;
        auto screen = world.holder<PhoneContinueState>();
        screen->setKayit(c.kayit);
        screen->start();
        QSignalSpy questions(screen.get(), &SignInScreenState::questionAsked);
        QSignalSpy routes(screen.get(), &SignInScreenState::navigationRequested);
        // Answers while the question is being raised. It has to be connected before the send,
        // because the awaited call below goes on from the answer.
        QObject::connect(screen.get(), &SignInScreenState::questionAsked, screen.get(),
            [&](const QString &q) { screen->answer(q, c.answer); });
        awaitTask(screen->runSendCode(QStringLiteral("0532 123 45 67")));
        EXPECT_EQ(questions.size(), c.kayit ? 0 : 1);
        EXPECT_EQ(screen->codeStep(), c.codeStep);
        EXPECT_EQ(world.auth.count("otp"), c.otpRequests);
        if (c.route) {
            ASSERT_EQ(routes.size(), 1);
            EXPECT_EQ(routes[0][0].toString(), QString::fromLatin1(c.route));
            // The number travels with the route, so it need not be typed again at the login.
            // "replace" differs from the "reset" that a finished sign-in uses.
            EXPECT_EQ(routes[0][1].toString(), u"0532 123 45 67");
            EXPECT_EQ(routes[0][2].toString(), u"replace");
        } else {
            EXPECT_TRUE(routes.isEmpty());
        }
        // Reaching the code step also starts the resend wait, so the label already counts from 60.
        if (c.codeStep) {
            EXPECT_EQ(screen->title(), u"Kodu girin");
            EXPECT_EQ(screen->subtitle(),
                u"0532 123 45 67 numarasına gönderdiğimiz 6 haneli kodu yazın.");
            EXPECT_EQ(screen->resendLabel(), u"Yeni kod gönder (60 sn)");
        }
    }
}
