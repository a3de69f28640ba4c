// The welcome screen's language chip switches every text on the screen at once.

#include "core/preferences.h"
#include "core/state_holders.h"

#include "features/auth/welcome_controller.h"
#include "support/qml_harness.h"
#include <QScopeGuard>
#include <QSet>

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

TEST(WelcomeLanguageSwitch, TheChipSwitchesEveryVisibleTextAndTwoTapsComeBack)
{
    auto preferences = std::make_shared<MemoryPreferences>();
    Preferences::setInstance(preferences);
    // The language holder made for this test goes with the test's preferences.
    const auto cleanUp = qScopeGuard([] {
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    });
    WelcomeController controller;
    QmlHarness harness(QSize(1280, 720));
    harness.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << harness.errors().toStdString();
    harness.settle(); // the entrance animation
    QQuickItem *chip = harness.findByObjectName(QStringLiteral("languageChip"));
    ASSERT_NE(chip, nullptr);
    if (controller.languageCode() != u"tr") // the test machine's own language may be English
        harness.click(chip);
    ASSERT_EQ(controller.languageCode(), u"tr");
    const QStringList turkish = harness.visibleTexts();
    EXPECT_TRUE(turkish.contains(QStringLiteral("Hemen Başla")));
    EXPECT_TRUE(turkish.contains(QStringLiteral("EN")));

    harness.click(chip);
    harness.settle(); // the buttons fade their new captions in
    EXPECT_EQ(controller.languageCode(), u"en");
    EXPECT_EQ(preferences->string(QStringLiteral("language_code")), u"en");
    const QStringList english = harness.visibleTexts();
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("welcome_en.png")));
    for (const QString &text : { QStringLiteral("Credit."), QStringLiteral("Start Now"),
             QStringLiteral("I have an account · Sign in"),
             QStringLiteral("Free · No sign-up needed · Works offline"), QStringLiteral("TR") })
        EXPECT_TRUE(english.contains(text)) << text.toStdString();
    // No sentence stays Turkish; the product's name, the logo and the glyphs are no words.
    for (const QString &text : turkish) {
        if (text != u"Kalvoren+" && text.size() > 2) {
            EXPECT_FALSE(english.contains(text)) << "still Turkish: " << text.toStdString();
        }
    }

    harness.click(chip);
    harness.settle();
    EXPECT_EQ(controller.languageCode(), u"tr");
    const QStringList back = harness.visibleTexts();
    EXPECT_EQ(
        QSet<QString>(back.begin(), back.end()), QSet<QString>(turkish.begin(), turkish.end()));
}
