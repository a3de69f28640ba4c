// The shared sign-in page pieces: the page frame (back control, eyebrow in capitals, a column
// that keeps 520 on wide windows, a stack replacement that clears the routes) and the identity
// field (its checks by kind and the phone field's filter), drawn offscreen.

#include "core/translation_service.h"

#include "support/qml_harness.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using kp::test::QmlHarness;

namespace {

// The page writes the chosen kind back into the switch itself, and the field's kind is bound to
// it, so one click reaches the field through kinds.kind. Layout.fillWidth is why the tests that
// load this text also pass the QtQuick.Layouts import.
const QString kPage = QStringLiteral(R"(
AuthPageScaffold {
    anchors.fill: parent
    drivesRouter: false
    title: "Giriş Yap"
    subtitle: "Hesabınıza giriş yapın"
    eyebrow: "Tekrar hoş geldiniz"
    showBack: true
    IdentityKindSwitch { id: kinds; objectName: "kinds"; Layout.fillWidth: true
                         onKindChosen: k => kinds.kind = k }
    IdentityField { objectName: "identity"; kind: kinds.kind; Layout.fillWidth: true }
}
)");

} // namespace

/// Sets the app's language for one test and puts the previous one back.
struct Language
{
    // previous is filled in the initialiser list, before the body changes the language, so it
    // holds the old one.
    explicit Language(const QString &code)
        : previous(kp::TranslationService::instance().currentLanguage())
    {
        kp::TranslationService::instance().setCurrentLanguage(code);
    }
    // Runs also when a failed ASSERT leaves the test early. The service is one shared instance, so
    // without this the language would leak into later tests.
    ~Language() { kp::TranslationService::instance().setCurrentLanguage(previous); }
    QString previous;
};

TEST(AuthPagePieces, EyebrowIsInCapitalsOfTheLanguageShown)
{
    const struct
    {
        const char *language;
        const char *eyebrow;
        // Upper-casing that ignores the language would turn "geldiniz" into "GELDINIZ", without
        // the dots this text expects.
        const char *shown;
    } cases[] = {
        { "tr", "Tekrar hoş geldiniz", "TEKRAR HOŞ GELDİNİZ" }, // the dotted capital İ
        { "en", "Welcome back", "WELCOME BACK" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Declared before the harness, so the page is loaded in this language and is destroyed
        // before the old one comes back.
        Language language(QString::fromLatin1(c.language));
        QmlHarness harness;
        ASSERT_TRUE(harness.load(QStringLiteral("AuthPageScaffold { anchors.fill: parent; "
                                                "drivesRouter: false; eyebrow: \"%1\" }")
                                     .arg(QString::fromUtf8(c.eyebrow))))
            << harness.errors().toStdString();
        EXPECT_NE(harness.findText(QString::fromUtf8(c.shown)), nullptr);
    }
}

TEST(AuthPagePieces, FrameShowsItsHeadAndKeepsTheColumnNarrow)
{
    Language turkish(QStringLiteral("tr"));
    // One window has room to spare around a column of 520, the other is narrower than that.
    for (const QSize size : { QSize(1280, 720), QSize(400, 640) }) {
        SCOPED_TRACE(size.width());
        QmlHarness harness(size);
        ASSERT_TRUE(harness.load(kPage, QStringLiteral("import QtQuick.Layouts")))
            << harness.errors().toStdString();
        EXPECT_NE(harness.findText(QStringLiteral("TEKRAR HOŞ GELDİNİZ")), nullptr);
        EXPECT_NE(harness.findText(QStringLiteral("Giriş Yap")), nullptr);
        EXPECT_NE(harness.findText(QStringLiteral("Hesabınıza giriş yapın")), nullptr);
        QQuickItem *column = harness.findByObjectName(QStringLiteral("authPageColumn"));
        ASSERT_NE(column, nullptr);
        EXPECT_LE(column->width(), 520);
        // This is the check that matters at 400, where a column of 520 would run past the right
        // edge.
        EXPECT_LE(column->x() + column->width(), size.width());
        if (size.width() > 600) {
            // At 1280 the column has to start at (1280 - 520) / 2 = 380. A centred column of 500
            // would start at 390 and fail, so this also pins the width.
            EXPECT_NEAR(column->x(), (size.width() - 520) / 2.0, 1.0); // centred
        }
        // Pictures are written only when the variable is set. The width in the name keeps the
        // second size from overwriting the first.
        if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
            harness.grab().save(
                QDir(dir).filePath(QStringLiteral("auth_page_%1.png").arg(size.width())));
    }
}

TEST(AuthPagePieces, BackAndStackReplacementGoThroughTheNavigator)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.load(kPage, QStringLiteral("import QtQuick.Layouts")))
        << harness.errors().toStdString();
    QObject *navigator = harness.root()->findChild<QObject *>(QStringLiteral("navigator"));
    ASSERT_NE(navigator, nullptr);
    // Spies record only what is emitted after they are made, so both come before the click.
    QSignalSpy back(navigator, SIGNAL(backRequested()));
    QSignalSpy navigation(navigator, SIGNAL(navigationRequested(QString, QVariant, bool)));
    harness.click(harness.findByObjectName(QStringLiteral("authBackButton")));
    EXPECT_EQ(back.size(), 1);

    // Called by name because the function lives in QML, where an untyped parameter is passed as a
    // QVariant.
    QMetaObject::invokeMethod(
        harness.root(), "replaceStackWith", Q_ARG(QVariant, QStringLiteral("/home")));
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.at(0).at(0).toString(), QStringLiteral("/home"));
    EXPECT_TRUE(navigation.at(0).at(2).toBool()); // every earlier route removed
}

TEST(AuthPagePieces, IdentityFieldChecksByKindAndFiltersTheNumber)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.load(kPage, QStringLiteral("import QtQuick.Layouts")))
        << harness.errors().toStdString();
    QQuickItem *identity = harness.findByObjectName(QStringLiteral("identity"));
    ASSERT_NE(identity, nullptr);
    // An untyped QML function returns a QVariant. If the call failed, ok would stay invalid and
    // read as false, so the EXPECT_TRUE checks below also prove that the call went through.
    auto validate = [identity] {
        QVariant ok;
        QMetaObject::invokeMethod(identity, "validate", Q_RETURN_ARG(QVariant, ok));
        return ok.toBool();
    };

    // The phone field: typed letters never stay, and a landline is refused.
    QQuickItem *phone = harness.findByObjectName(QStringLiteral("identityPhone"));
    ASSERT_NE(phone, nullptr);
    // Searched below the phone field, not in the whole page, so that it is this field's own input.
    QQuickItem *input = phone->findChild<QQuickItem *>(QStringLiteral("fieldInput"));
    ASSERT_NE(input, nullptr);
    // The click gives the input the focus; the key events below go to the window, which hands them
    // to the focused item.
    harness.click(input);
    for (const QChar c : QStringLiteral("0212a 123 45 67"))
        QTest::keyClick(harness.root()->window(), c.toLatin1());
    EXPECT_EQ(identity->property("text").toString(), QStringLiteral("0212 123 45 67"));
    // The number has its full 11 digits, but 212 follows the leading 0 where a mobile number has a
    // 5.
    EXPECT_FALSE(validate());
    EXPECT_NE(
        harness.findText(QStringLiteral("Geçerli bir cep numarası girin (örn. 0532 123 45 67)")),
        nullptr);
    identity->setProperty("phoneText", QStringLiteral("0532 123 45 67"));
    EXPECT_TRUE(validate());

    // The e-mail kind shows the e-mail field with its own check.
    harness.click(harness.findByObjectName(QStringLiteral("kindEmail")));
    // Proves the whole path: the switch's signal, the page's handler, then the binding into the
    // field.
    EXPECT_EQ(identity->property("kind").toString(), QStringLiteral("eposta"));
    identity->setProperty("emailText", QStringLiteral("ayse@example"));
    EXPECT_FALSE(validate());
    EXPECT_NE(harness.findText(QStringLiteral("Geçerli bir e-posta adresi girin")), nullptr);
    identity->setProperty("emailText", QStringLiteral("ayse@example.com"));
    EXPECT_TRUE(validate());
}
