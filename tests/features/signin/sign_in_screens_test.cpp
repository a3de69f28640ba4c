// The sign-in screens in a window: what each shows, a click or key that reaches its holder,
// and screenshots of every screen in Turkish and English, at 1280x720 and on a narrow window
// (written when KP_SCREENSHOT_DIR names a folder).

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/auth/email_verification_state.h"
#include "features/auth/login_form.h"
#include "features/auth/phone_code_state.h"
#include "features/auth/phone_continue_state.h"
#include "features/auth/phone_password_reset_form.h"
#include "features/auth/register_form.h"
#include "features/signin/sign_in_world.h"

#include "support/await_task.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

/// The app's language for one test, on memory preferences; the holders made for the test are
/// dropped afterwards.
struct Language
{
    // This member is built before the constructor body runs, so there is a store to write to by
    // then. The same object is shared with Preferences, which holds it until the destructor takes
    // it out.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    explicit Language(const QString &code)
    {
        // The language goes in before the object becomes the shared instance, so nothing that
        // reads through Preferences finds it without a language.
        preferences->setValue(QStringLiteral("language_code"), code);
        Preferences::setInstance(preferences);
    }
    ~Language()
    {
        // The holders go while the memory preferences are still installed. Tests declare Language
        // first, so this runs last, after the harness, the form and the world of the same scope
        // have been destroyed.
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }
};

// With the variable unset or empty nothing is grabbed, so an ordinary run still loads the screens
// and writes no files. The name comes without its extension, which is added here.
void saveShot(QmlHarness &harness, const QString &name)
{
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

/// Loads the screen with the holder handed in as "testForm".
bool loadScreen(QmlHarness &harness, QObject *form, const QString &body)
{
    // The name must exist before the body is loaded, because the body binds "form: testForm" while
    // it is created. Only a pointer is handed over, so the caller keeps the holder alive longer
    // than the harness; the tests do so by declaring the form first.
    harness.setContextProperty(QStringLiteral("testForm"), form);
    const bool ok = harness.load(body);
    // ADD_FAILURE records the QML errors without leaving the function, so the caller decides from
    // the result whether to stop the test or just skip one picture.
    if (!ok)
        ADD_FAILURE() << harness.errors().toStdString();
    harness.settle();
    return ok;
}

} // namespace

// The notice handed to the screen is a phone number, and the last check finds that same number in
// the reset's field.
TEST(SignInScreens, LoginShowsItsFormAndThePhoneResetAboveIt)
{
    Language turkish(QStringLiteral("tr"));
    SignInWorld world;
    auto form = world.holder<LoginForm>();
    QmlHarness harness;
    ASSERT_TRUE(loadScreen(harness, form.get(),
        "LoginScreen { anchors.fill: parent; drivesRouter: false; form: testForm; "
        "notice: \"0532 123 45 67\" }"));
    // The texts are UTF-8 literals, hence fromUtf8. Streaming the text into the failure names the
    // one that is absent.
    for (const char *text : { "Defterinize dönün.", "Telefon veya e-posta", "Şifremi Unuttum",
             "Giriş Yap", "Kayıt Olun", "Defteriniz bu bilgisayarda şifreli saklanır" })
        EXPECT_NE(harness.findText(QString::fromUtf8(text)), nullptr) << text;

    // A wrong password for a number: the notice with its way to register.
    emit form->wrongNumberNotice(QStringLiteral("Numara ya da şifre hatalı."));
    // The signal was emitted by hand, so no sign-in has to fail first; settling lets the window
    // take up the change before visibility is read.
    harness.settle();
    EXPECT_TRUE(harness.findByObjectName("wrongNumberNotice")->isVisible());

    // "Şifremi Unuttum" with a number opens the SMS reset above the form, number filled in;
    // its back control closes it.
    harness.click(harness.findByObjectName("forgotPasswordButton"));
    // The reset may appear some time after the click, so the test waits for its field. ASSERT
    // stops here on a timeout, since the field is dereferenced below.
    ASSERT_TRUE(harness.waitFor([&] { return harness.findByObjectName("resetNumberField"); }));
    EXPECT_NE(harness.findText(QStringLiteral("Kod Gönder")), nullptr);
    QQuickItem *numberField = harness.findByObjectName("resetNumberField");
    // The number arrives exactly as the notice had it, spaces included.
    EXPECT_EQ(numberField->property("text").toString(), u"0532 123 45 67");
    saveShot(harness, QStringLiteral("phone_reset_tr"));
}

TEST(SignInScreens, RegisterWarnsOfAPasswordLikeTheNumber)
{
    Language turkish(QStringLiteral("tr"));
    SignInWorld world;
    auto form = world.holder<RegisterForm>();
    QmlHarness harness(QSize(1280, 900));
    ASSERT_TRUE(loadScreen(harness, form.get(),
        "RegisterScreen { anchors.fill: parent; drivesRouter: false; form: testForm }"));
    EXPECT_NE(harness.findText(QStringLiteral("Hadi defterinizi açalım.")), nullptr);
    // The warning item exists from the start but is hidden, which makes the later visible check
    // prove a change caused by the typed values.
    EXPECT_FALSE(harness.findByObjectName("passwordWarning")->isVisible());
    form->setKindName(QStringLiteral("telefon"));
    form->setPhoneText(QStringLiteral("0532 123 45 67"));
    // The password is a part of the number, not the whole of it: 0532 123 45 67 without its
    // leading 0 is 5321234567, and its first seven digits are 5321234. The warning therefore has
    // to catch partial matches too.
    form->setPasswordText(QStringLiteral("5321234"));
    harness.settle();
    EXPECT_TRUE(harness.findByObjectName("passwordWarning")->isVisible());
    EXPECT_NE(harness.findText(QStringLiteral(
                  "Telefon numaranızı şifre yapmanız önerilmez; tahmin edilmesi kolay.")),
        nullptr);
    saveShot(harness, QStringLiteral("register_phone_warning_tr"));
}

TEST(SignInScreens, PhoneContinueSendsTheTypedNumber)
{
    Language turkish(QStringLiteral("tr"));
    SignInWorld world;
    // The account is stored in the international form, while the screen below shows the same
    // number in its local form.
    world.auth.addAccount(QStringLiteral("+905321234567"), QStringLiteral("Gizli-Parola-93!"));
    auto form = world.holder<PhoneContinueState>();
    QmlHarness harness;
    ASSERT_TRUE(loadScreen(harness, form.get(),
        "PhoneContinueScreen { anchors.fill: parent; drivesRouter: false; form: testForm; "
        "numara: \"+905321234567\" }"));
    QQuickItem *phone = harness.findByObjectName("continuePhone");
    ASSERT_NE(phone, nullptr);
    // The number given as +905321234567 is shown the local way: the +90 gives place to a 0, which
    // makes 05321234567.
    EXPECT_EQ(phone->property("text").toString(), u"05321234567");
    harness.click(harness.findByObjectName("sendSmsButton"));
    // Sending is asynchronous, so the test waits on the holder's own step and not on the click
    // returning. The text checked next belongs to that step.
    ASSERT_TRUE(harness.waitFor([&] { return form->codeStep(); }));
    EXPECT_NE(harness.findText(QStringLiteral("Kodu girin")), nullptr);
    // One click must lead to exactly one "otp" in the fake; a second one would mean the code was
    // requested twice.
    EXPECT_EQ(world.auth.count(QStringLiteral("otp")), 1);
}

// Two languages times two sizes make four rounds of seven pictures, 28 in all. Without a folder
// for the pictures the test still has a use, as a screen that fails to load fails the test.
TEST(SignInScreens, Screenshots)
{
    for (const QString &language : { QStringLiteral("tr"), QStringLiteral("en") }) {
        for (const QSize size : { QSize(1280, 720), QSize(400, 680) }) {
            // Language and world are made anew in each round, so accounts, clock and holders of
            // one round don't show up in the pictures of the next.
            Language chosen(language);
            SignInWorld world;
            // The width alone tells the sizes apart, giving names such as login_tr_1280.png and
            // login_en_400.png.
            const QString suffix = QStringLiteral("_%1_%2").arg(language).arg(size.width());
            // Each picture gets its own window, while the holder belongs to the round and can be
            // loaded again. A failed load leaves only this lambda, so the remaining pictures are
            // still taken. The optional step runs on the loaded screen, and the settle after it
            // brings its effect into the picture.
            auto shoot = [&](QObject *form, const QString &body, const QString &name,
                             const std::function<void()> &before = {}) {
                QmlHarness harness(size);
                if (!loadScreen(harness, form, body))
                    return;
                if (before)
                    before();
                harness.settle();
                saveShot(harness, name + suffix);
            };
            auto login = world.holder<LoginForm>();
            shoot(login.get(),
                "LoginScreen { anchors.fill: parent; drivesRouter: false; form: testForm }",
                "login");
            {
                // The texts follow the language.
                QmlHarness check(size);
                // This needs a window of its own because the one in shoot is gone when the lambda
                // returns. Unlike there, a failure here ends the whole test.
                ASSERT_TRUE(loadScreen(check, login.get(),
                    "LoginScreen { anchors.fill: parent; drivesRouter: false; form: testForm }"));
                EXPECT_NE(
                    check.findText(language == u"tr" ? QStringLiteral("Defterinize dönün.")
                                                     : QStringLiteral("Back to your ledger.")),
                    nullptr);
            }
            auto reg = world.holder<RegisterForm>();
            shoot(reg.get(),
                "RegisterScreen { anchors.fill: parent; drivesRouter: false; form: testForm }",
                "register");
            auto cont = world.holder<PhoneContinueState>();
            shoot(cont.get(),
                "PhoneContinueScreen { anchors.fill: parent; drivesRouter: false; form: testForm; "
                "kayit: true }",
                "phone_continue");
            world.auth.addAccount(QStringLiteral("+905321234567"), QStringLiteral("x"));
            auto contCode = world.holder<PhoneContinueState>();
            // The send runs to its end on the holder before any window exists, so the screen opens
            // in the state that follows it and no click is needed.
            awaitTask(contCode->runSendCode(QStringLiteral("0532 123 45 67")));
            // The clock is a fake, so the time passes at once. It moves before the screen is
            // loaded here, but after loading for "phone_code" below.
            world.clock.advance(31'000);
            shoot(contCode.get(),
                "PhoneContinueScreen { anchors.fill: parent; drivesRouter: false; form: testForm }",
                "phone_continue_code");
            // The sign-up comes before the code holder is made, so that holder starts with it
            // already done. The number differs from the account added above, so the two don't
            // clash in the fake.
            awaitTask(world.controller->signUpWithPhone(
                QStringLiteral("Gizli-Parola-93!"), QStringLiteral("0544 987 65 43")));
            auto code = world.holder<PhoneCodeState>();
            shoot(code.get(),
                "PhoneCodeScreen { anchors.fill: parent; drivesRouter: false; form: testForm }",
                "phone_code", [&] { world.clock.advance(35'000); });
            auto reset = world.holder<PhonePasswordResetForm>();
            // The reply has to be scripted before the send: with none set, the fake's function
            // answers with the failure "no_answer" and the picture would not show the step after a
            // successful send.
            world.auth.reply = FunctionResponse { 200, QJsonObject { { "durum", "gonderildi" } } };
            awaitTask(reset->runSendCode(QStringLiteral("0532 123 45 67")));
            shoot(reset.get(),
                "PhonePasswordResetScreen { anchors.fill: parent; drivesRouter: false; form: "
                "testForm }",
                "phone_reset_code");
            // Here the holder is made first and the sign-up follows. Both work on the world's one
            // controller, so the holder is already in place when the sign-up happens.
            auto verify = world.holder<EmailVerificationState>();
            awaitTask(world.controller->signUpWithEmail(
                QStringLiteral("ayse.yilmaz@example.com"), QStringLiteral("Gizli-Parola-93!")));
            shoot(verify.get(),
                "EmailVerificationScreen { anchors.fill: parent; drivesRouter: false; form: "
                "testForm }",
                "email_verification");
        }
    }
}
