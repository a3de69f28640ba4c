// The welcome screen "/": its two ways on, clicked.

#include "core/preferences.h"
#include "core/state_holders.h"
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

namespace {

/// The screen follows the app's language holder: it starts in Turkish here, on memory
/// preferences, and the holder made for the test is dropped afterwards.
struct TurkishPreferences
{
    // Held as a shared pointer because the installed instance and this struct both refer to the
    // same store.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    TurkishPreferences()
    {
        // The language is written before the store is installed, so a holder that reads its
        // preferences afterwards already finds "tr". The Turkish texts looked up in the tests
        // depend on it.
        preferences->setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
        Preferences::setInstance(preferences);
    }
    ~TurkishPreferences()
    {
        // The holders go first, while the memory store is still the installed instance. In the
        // other order, a holder made for the test would for a moment outlast the preferences it
        // was made on.
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }
};

} // namespace

TEST(WelcomeScreenTest, StartWithoutAccountOpensHomeAndSignInOpensThePhoneScreen)
{
    // Declared first and so destroyed last: the harness and the controller are gone before the
    // language holder is reset.
    TurkishPreferences turkish;
    kp::test::BusinessWorld world;
    world.backend.configured = false;
    GuestModeService guest(world.secureStore, world.ledger.handle(), world.clock, world.ids);
    // A second store, separate from the one TurkishPreferences installed. What the controller
    // writes here cannot change the language of the screen.
    MemoryPreferences preferences;
    WelcomeController controller;
    // The controller gets getters that return references to locals of this test. The service, the
    // store and the world are therefore declared before the controller and outlive it.
    controller.setGuestMode([&]() -> GuestModeService & { return guest; });
    controller.setPreferences([&]() -> Preferences & { return preferences; });
    controller.setBusinessService(world.service.get());

    QmlHarness harness(QSize(1280, 800));
    // The QML text below names testController, so the property has to exist before the load.
    harness.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << harness.errors().toStdString();
    harness.settle(); // the entrance animation
    for (const QString &text : { QStringLiteral("Veresiye."), QStringLiteral("Kasa."),
             QStringLiteral("Stok."), QStringLiteral("Söyleyin, yazsın"),
             QStringLiteral("Ücretsiz · Kayıt gerekmez · İnternetsiz çalışır") })
        EXPECT_NE(harness.findText(text), nullptr) << text.toStdString();
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("welcome.png")));

    // The navigator is known here only as a QObject, so the signal is given by its text signature.
    // A missing object or a signature that does not match leaves the spy invalid, which the check
    // below turns into a clear failure instead of a count stuck at zero.
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    harness.click(harness.findByObjectName(QStringLiteral("signInButton")));
    ASSERT_EQ(navigation.size(), 1);
    // takeFirst also empties the spy, so the later counts hold only what the start button causes.
    EXPECT_EQ(navigation.takeFirst().at(0).toString(), u"/telefonla-devam");

    // The start makes the guest business, then asks for the shop's own name before going on.
    harness.click(harness.findByObjectName(QStringLiteral("startButton")));
    QQuickItem *details = harness.findByObjectName(QStringLiteral("shopDetails"));
    ASSERT_NE(details, nullptr);
    // The shopDetails item is already in the tree, so the wait is for its visibility, not its
    // existence. Each poll settles the ledger first, which lets the writes behind the new guest
    // business finish.
    ASSERT_TRUE(harness.waitFor([&] {
        world.ledger.settle();
        return details->isVisible();
    }));
    EXPECT_EQ(navigation.size(), 0) << "the home waits for the shop's details";
    EXPECT_EQ(world.service->currentBusiness()->userId, u"guest-local-user");
    EXPECT_EQ(harness.findText(QStringLiteral("Hemen Başla")), nullptr);
    if (const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !dir.isEmpty())
        harness.grab().save(QDir(dir).filePath(QStringLiteral("welcome_shop_details.png")));

    // The name field holds the keyboard; Enter saves.
    for (const char key : QByteArrayLiteral("Yildiz Market"))
        QTest::keyClick(harness.root()->window(), key);
    QTest::keyClick(harness.root()->window(), Qt::Key_Return);
    ASSERT_TRUE(harness.waitFor([&] {
        world.ledger.settle();
        return navigation.size() > 0;
    }));
    // The three signal arguments are checked in order: the path, the extra value and the flag. The
    // spy was empty before the start, so first() is the navigation made by saving the name.
    EXPECT_EQ(navigation.first().at(0).toString(), u"/settings/home-features");
    EXPECT_EQ(navigation.first().at(1), QVariant(true)) << "the first-time form";
    EXPECT_TRUE(navigation.first().at(2).toBool()) << "nothing to go back to";
    EXPECT_EQ(world.service->currentBusiness()->name, u"Yildiz Market");
}

// The controller gets no guest mode, preferences or business service here: the start button is
// only focused, and sign-in is the one that gets pressed.
TEST(WelcomeScreenTest, TabReachesBothWaysInReadingOrderWithAVisibleFocusAndEnterPresses)
{
    TurkishPreferences turkish;
    kp::test::BusinessWorld world;
    WelcomeController controller;
    QmlHarness harness(QSize(800, 600));
    harness.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(harness.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << harness.errors().toStdString();
    harness.settle(); // the entrance animation
    QWindow *window = harness.root()->window();
    QQuickItem *start = harness.findByObjectName(QStringLiteral("startButton"));
    QQuickItem *signIn = harness.findByObjectName(QStringLiteral("signInButton"));
    ASSERT_TRUE(start && signIn);
    // A button without a focusRing child counts as showing none. isVisible() is the effective
    // visibility in Qt Quick, so a ring inside a hidden parent counts as hidden too.
    const auto ringShown = [](QQuickItem *button) {
        const auto rings = button->findChildren<QQuickItem *>(QStringLiteral("focusRing"));
        return !rings.isEmpty() && rings.first()->isVisible();
    };
    EXPECT_FALSE(ringShown(start));

    // The language chip in the header comes first, then the two ways on.
    QQuickItem *chip = harness.findByObjectName(QStringLiteral("languageChip"));
    ASSERT_NE(chip, nullptr);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(chip->hasActiveFocus());
    EXPECT_TRUE(ringShown(chip));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(start->hasActiveFocus());
    EXPECT_TRUE(ringShown(start));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(signIn->hasActiveFocus());
    EXPECT_TRUE(ringShown(signIn));
    // The ring has to leave the previous button as well, otherwise two buttons would look focused
    // at once.
    EXPECT_FALSE(ringShown(start));

    // The spy is made after the Tab presses, so its single entry can only come from Return on the
    // focused sign-in button.
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(navigation.size(), 1);
    EXPECT_EQ(navigation.first().at(0).toString(), u"/telefonla-devam");
}
