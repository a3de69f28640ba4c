// The password screens as drawn, offscreen: what a click and a typed field do and where the
// screen goes; and, when KP_SCREENSHOT_DIR names a folder (under Xvfb), their pictures in
// Turkish and English at 1280×720 and at the window's smallest size.

#include "account_fixture.h"

#include "core/translation_service.h"
#include "features/auth/change_password_form.h"
#include "features/auth/forgot_password_form.h"
#include "features/auth/reset_password_form.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

/// Types into the input of a LabeledTextField found by its object name.
void type(QmlHarness &h, const QString &field, const QString &text)
{
    // A failed ASSERT in here leaves only this helper, not the test that called it, so later
    // failures in a test may stem from a field that was not found.
    QQuickItem *block = h.findByObjectName(field);
    ASSERT_NE(block, nullptr) << field.toStdString();
    // The object name belongs to the outer block. The item that holds the text is reached through
    // its "input" property.
    auto *input = block->property("input").value<QQuickItem *>();
    ASSERT_NE(input, nullptr);
    input->setProperty("text", text);
    // Setting the text from code is not an edit by the user, so the block's "edited" signal is
    // raised by hand. Without it the input would show the text while the form might not hear of
    // it.
    QMetaObject::invokeMethod(block, "edited", Q_ARG(QString, text));
}

// Adds the account but does not sign it in. A test whose screen needs a session calls signInAs()
// itself.
struct ScreenWorld : AccountWorld
{
    ScreenWorld() { backend.addAccount(kEmail, kPassword); }
    // Returns a form that is already connected to this world's controller. The getter it is given
    // points back into the world, so the form must not outlive it.
    template <typename Form> std::unique_ptr<Form> form()
    {
        auto f = std::make_unique<Form>();
        f->setController(controller());
        return f;
    }
};

} // namespace

TEST(PasswordScreens, ForgotPasswordSendsAndShowsTheAddressThenOffersTheRequestAgain)
{
    ScreenWorld world;
    auto form = world.form<ForgotPasswordForm>();
    // Declared after the form, so it is destroyed first, and the QML that refers to testForm goes
    // before the form does.
    QmlHarness h;
    h.setContextProperty(QStringLiteral("testForm"), form.get());
    // With drivesRouter off, the test reads where the screen wants to go from the signals of its
    // "navigator" object.
    ASSERT_TRUE(h.load(QStringLiteral(
        "ForgotPasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")))
        << h.errors().toStdString();
    ASSERT_NE(h.findText(QStringLiteral("Şifremi Unuttum")), nullptr);

    // The field is still empty, so this click must end in the field's message and leave the
    // backend alone.
    h.click(h.findByObjectName(QStringLiteral("forgotSendButton")));
    ASSERT_TRUE(h.waitFor(
        [&] { return h.findText(QStringLiteral("E-posta adresi zorunludur")) != nullptr; }));
    EXPECT_EQ(world.backend.count("recover"), 0);

    type(h, QStringLiteral("forgotEmailField"), QStringLiteral("ayse@example.com"));
    h.click(h.findByObjectName(QStringLiteral("forgotSendButton")));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText(QStringLiteral("E-posta Gönderildi!")) != nullptr; }));
    EXPECT_NE(h.findText(QStringLiteral("ayse@example.com")), nullptr);
    EXPECT_EQ(world.backend.count("recover"), 1);

    // Brings back the request view with the address still in its field, and sends nothing.
    h.click(h.findByObjectName(QStringLiteral("forgotSendAgain")));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText(QStringLiteral("Şifremi Unuttum")) != nullptr; }));
    EXPECT_EQ(h.findByObjectName(QStringLiteral("forgotEmailField"))->property("text").toString(),
        u"ayse@example.com");
    EXPECT_EQ(world.backend.count("recover"), 1);

    QSignalSpy back(
        h.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    // A second, real request. It is needed only to reach the sent view again, where the button
    // back to the login is.
    h.click(h.findByObjectName(QStringLiteral("forgotSendButton")));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText(QStringLiteral("Giriş Sayfasına Dön")) != nullptr; }));
    h.click(h.findByObjectName(QStringLiteral("forgotBackToLogin")));
    EXPECT_EQ(back.size(), 1);
}

TEST(PasswordScreens, ChangePasswordShowsTheFieldMessagesThenClosesWhenSaved)
{
    ScreenWorld world;
    world.signInAs(AccountWorld::kEmail);
    auto form = world.form<ChangePasswordForm>();
    QmlHarness h;
    h.setContextProperty(QStringLiteral("testForm"), form.get());
    ASSERT_TRUE(h.load(QStringLiteral(
        "ChangePasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")))
        << h.errors().toStdString();
    ASSERT_NE(h.findText(QStringLiteral("Şifre Değiştir")), nullptr);

    // The current password is left empty on purpose, and the repetition ends in 43 instead of 42.
    // One click must then show both messages, so the form may not stop at the first bad field.
    type(h, QStringLiteral("changeNewPassword"), QStringLiteral("Yeni-Sifre-42"));
    type(h, QStringLiteral("changeRepeatPassword"), QStringLiteral("Yeni-Sifre-43"));
    h.click(h.findByObjectName(QStringLiteral("passwordSaveButton")));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText(QStringLiteral("Şifre zorunludur")) != nullptr; }));
    EXPECT_NE(h.findText(QStringLiteral("Şifreler eşleşmiyor")), nullptr);
    EXPECT_TRUE(world.backend.requests.isEmpty());

    QSignalSpy back(
        h.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    // The new password is not typed again. It must have survived the refused save, or the
    // repetition would not match it.
    type(h, QStringLiteral("changeCurrentPassword"), AccountWorld::kPassword);
    type(h, QStringLiteral("changeRepeatPassword"), QStringLiteral("Yeni-Sifre-42"));
    h.click(h.findByObjectName(QStringLiteral("passwordSaveButton")));
    // The save goes through the backend's coroutines, so the request to go back may come some time
    // after the click.
    ASSERT_TRUE(h.waitFor([&] { return back.size() == 1; }));
    EXPECT_EQ(world.backend.accounts.value(AccountWorld::kEmail).password, u"Yeni-Sifre-42");
}

TEST(PasswordScreens, ResetPasswordSavesAndReplacesTheStackWithTheLogin)
{
    ScreenWorld world;
    world.signInAs(AccountWorld::kEmail);
    // Comes after the sign-in, because the event carries the backend's current session.
    world.backend.emitAuth(AuthEvent::passwordRecovery);
    auto form = world.form<ResetPasswordForm>();
    QmlHarness h;
    h.setContextProperty(QStringLiteral("testForm"), form.get());
    ASSERT_TRUE(h.load(QStringLiteral(
        "ResetPasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")))
        << h.errors().toStdString();
    ASSERT_NE(h.findText(QStringLiteral("Yeni Şifre")), nullptr);
    // The signature must match the signal's parameter types exactly. With a different list the spy
    // would not connect, and the wait below would run out.
    QSignalSpy routes(h.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));
    type(h, QStringLiteral("resetNewPassword"), QStringLiteral("Yeni-Sifre-42"));
    type(h, QStringLiteral("resetRepeatPassword"), QStringLiteral("Yeni-Sifre-42"));
    h.click(h.findByObjectName(QStringLiteral("passwordSaveButton")));
    ASSERT_TRUE(h.waitFor([&] { return routes.size() == 1; }));
    EXPECT_EQ(routes.first().at(0).toString(), u"/login");
    // The third argument asks to replace the stack, so that going back from the login does not
    // lead to the reset screen.
    EXPECT_TRUE(routes.first().at(2).toBool());
}

// Draws each password screen once for every pair of window size and language. The world is a
// member, so each run gets its own backend and ledger. The pictures are saved and not compared
// with anything: the test fails only when a screen does not load, the mail is not sent or a file
// cannot be written.
class PasswordScreenshots : public ::testing::TestWithParam<std::tuple<QSize, const char *>>
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        // Skipping in SetUp() keeps the test body from running, so an ordinary run without the
        // variable writes no files.
        if (dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        QDir().mkpath(dir);
        // Set before the test body loads a screen, so the texts are drawn in this language from
        // the start.
        TranslationService::instance().setCurrentLanguage(std::get<1>(GetParam()));
    }
    // The language lives in a service shared by the whole process, and the other tests look for
    // Turkish texts, so it has to go back to "tr". This also runs after a skip.
    void TearDown() override { TranslationService::instance().setCurrentLanguage("tr"); }

    void save(QmlHarness &h, const QString &name)
    {
        // Lets the scene come to rest first, so the picture does not catch a half-finished change.
        h.settle();
        const QSize size = std::get<0>(GetParam());
        // The name is built from screen, language and size: "forgot-request" in Turkish at
        // 1280×720 becomes forgot-request-tr-1280x720.png in the chosen folder. Without language
        // and size, the runs would overwrite each other's files.
        ASSERT_TRUE(h.grab().save(QStringLiteral("%1/%2-%3-%4x%5.png")
                                      .arg(dir, name, QString::fromLatin1(std::get<1>(GetParam())))
                                      .arg(size.width())
                                      .arg(size.height())));
    }
    QString dir;
    ScreenWorld world;
};

TEST_P(PasswordScreenshots, EveryScreen)
{
    // One sign-in serves all three blocks below. Each block has its own form and harness, which
    // are gone before the next screen is loaded.
    world.signInAs(AccountWorld::kEmail);
    {
        auto form = world.form<ForgotPasswordForm>();
        QmlHarness h(std::get<0>(GetParam()));
        h.setContextProperty(QStringLiteral("testForm"), form.get());
        ASSERT_TRUE(h.load(QStringLiteral(
            "ForgotPasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")));
        // Sending the empty field first puts the field's message into the picture.
        h.click(h.findByObjectName(QStringLiteral("forgotSendButton")));
        save(h, QStringLiteral("forgot-request"));
        // A very long address, so the picture shows how the sent view copes with it at the
        // smallest width.
        type(h, QStringLiteral("forgotEmailField"),
            QStringLiteral("mehmet.yilmaz.toptanci.kardesler@ornek-eposta.com.tr"));
        h.click(h.findByObjectName(QStringLiteral("forgotSendButton")));
        // Waits on the form and not on a text, because the text depends on the language of the
        // run.
        ASSERT_TRUE(h.waitFor([&] { return form->emailSent(); }));
        save(h, QStringLiteral("forgot-sent"));
    }
    {
        auto form = world.form<ResetPasswordForm>();
        QmlHarness h(std::get<0>(GetParam()));
        h.setContextProperty(QStringLiteral("testForm"), form.get());
        ASSERT_TRUE(h.load(QStringLiteral(
            "ResetPasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")));
        // The two entries differ, so the save is refused and the picture shows the form with its
        // messages.
        type(h, QStringLiteral("resetNewPassword"), QStringLiteral("12345"));
        type(h, QStringLiteral("resetRepeatPassword"), QStringLiteral("1234"));
        h.click(h.findByObjectName(QStringLiteral("passwordSaveButton")));
        save(h, QStringLiteral("reset-password"));
    }
    {
        auto form = world.form<ChangePasswordForm>();
        QmlHarness h(std::get<0>(GetParam()));
        h.setContextProperty(QStringLiteral("testForm"), form.get());
        ASSERT_TRUE(h.load(QStringLiteral(
            "ChangePasswordScreen { anchors.fill: parent; drivesRouter: false; form: testForm }")));
        // Taken before any click, to have the untouched form beside the one with errors that
        // follows.
        save(h, QStringLiteral("change-password"));
        h.click(h.findByObjectName(QStringLiteral("passwordSaveButton")));
        save(h, QStringLiteral("change-password-errors"));
    }
}

// Two sizes times two languages make four runs of the test.
INSTANTIATE_TEST_SUITE_P(Sizes, PasswordScreenshots,
    ::testing::Combine(
        ::testing::Values(QSize(1280, 720), QSize(800, 600)), ::testing::Values("tr", "en")));
