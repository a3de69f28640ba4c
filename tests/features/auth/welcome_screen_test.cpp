// The welcome screen "/": its two ways on, clicked.

#include "core/preferences.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/welcome_controller.h"
#include "features/business/business_fixture.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

TEST(WelcomeScreenTest, StartWithoutAccountOpensHomeAndSignInOpensThePhoneScreen)
{
    kp::test::BusinessWorld world;
    world.backend.configured = false;
    GuestModeService guest(world.secureStore, world.ledger.handle(), world.clock, world.ids);
    MemoryPreferences preferences;
    WelcomeController controller;
    controller.setGuestMode([&]() -> GuestModeService & { return guest; });
    controller.setPreferences([&]() -> Preferences & { return preferences; });
    controller.setBusinessService(world.service.get());

    QmlHarness harness(QSize(1280, 800));
    harness.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << harness.errors().toStdString();
    harness.wait(1000); // the entrance animation
    for (const QString &text : { QStringLiteral("Veresiye."), QStringLiteral("Kasa."),
             QStringLiteral("Stok."), QStringLiteral("Söyleyin, yazsın"),
             QStringLiteral("Ücretsiz · Kayıt gerekmez · İnternetsiz çalışır") })
        EXPECT_NE(harness.findText(text), nullptr) << text.toStdString();
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("welcome.png")));

    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    harness.click(harness.findByObjectName(QStringLiteral("signInButton")));
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.takeFirst().at(0).toString(), u"/telefonla-devam");

    harness.click(harness.findByObjectName(QStringLiteral("startButton")));
    ASSERT_TRUE(harness.waitFor([&] {
        world.ledger.settle();
        return navigation.size() > 0;
    }));
    EXPECT_EQ(navigation.first().at(0).toString(), u"/home");
    EXPECT_TRUE(navigation.first().at(2).toBool());
    EXPECT_EQ(world.service->currentBusiness()->userId, u"guest-local-user");
}

TEST(WelcomeScreenTest, TabReachesBothWaysInReadingOrderWithAVisibleFocusAndEnterPresses)
{
    kp::test::BusinessWorld world;
    WelcomeController controller;
    QmlHarness harness(QSize(800, 600));
    harness.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << harness.errors().toStdString();
    harness.wait(1000); // the entrance animation
    QWindow *window = harness.root()->window();
    QQuickItem *start = harness.findByObjectName(QStringLiteral("startButton"));
    QQuickItem *signIn = harness.findByObjectName(QStringLiteral("signInButton"));
    ASSERT_TRUE(start && signIn);
    const auto ringShown = [](QQuickItem *button) {
        const auto rings = button->findChildren<QQuickItem *>(QStringLiteral("focusRing"));
        return !rings.isEmpty() && rings.first()->isVisible();
    };
    EXPECT_FALSE(ringShown(start));

    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(start->hasActiveFocus());
    EXPECT_TRUE(ringShown(start));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(signIn->hasActiveFocus());
    EXPECT_TRUE(ringShown(signIn));
    EXPECT_FALSE(ringShown(start));

    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.first().at(0).toString(), u"/telefonla-devam");
}
