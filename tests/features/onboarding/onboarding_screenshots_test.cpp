// Pictures of the welcome screen, its shop details, the intro slides and both usage-focus forms,
// in Turkish and in English, at 1280x720 and at the smallest window (800x600), for a person to
// look at. They are taken only when KP_SCREENSHOT_DIR names a folder; run under Xvfb with
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_onboarding --gtest_filter='OnboardingScreenshots.*'

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/welcome_controller.h"
#include "features/business/business_fixture.h"
#include "features/home/home_features_provider.h"
#include "features/home/home_features_screen_state.h"
#include "shell/locale_provider.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Renders the welcome, intro and usage-focus screens and writes each picture as a PNG, once per
// language and window size. SetUp skips the test without a target folder; otherwise it installs an
// in-memory preference store and the language before any screen loads, and TearDown takes both
// down again. The tests bring a screen to the wanted state through its controller or by clicks,
// then call save(). They fail when a screen does not load, a step is not reached or a file cannot
// be written, not because of how a picture looks.
class OnboardingScreenshots : public ::testing::TestWithParam<std::tuple<const char *, QSize>>
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, so neither the global setup below nor the test body runs.
        m_dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        QDir().mkpath(m_dir);
        // The store goes in before the language holder is fetched, so a holder created here starts
        // with the test's preferences already in place.
        Preferences::setInstance(m_preferences);
        StateHolders::instance().reset();
        StateHolders::instance().get<LocaleProvider>().setLanguage(language());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too, so this has to work when nothing was
        // installed. The holders go first, while the preferences they may use are still installed.
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }

    QString language() const { return QString::fromLatin1(std::get<0>(GetParam())); }
    QSize size() const { return std::get<1>(GetParam()); }
    void save(QmlHarness &h, const QString &name)
    {
        // Running animations would otherwise end up half finished in the picture.
        h.settle();
        // For example "welcome" in Turkish at 1280x720 gives welcome_tr_1280x720.png, so the four
        // variants never overwrite one another.
        const QString file = QStringLiteral("%1_%2_%3x%4.png")
                                 .arg(name, language())
                                 .arg(size().width())
                                 .arg(size().height());
        // A failed write is reported without ending the test, so the remaining pictures are still
        // taken.
        EXPECT_TRUE(h.grab().save(QDir(m_dir).filePath(file))) << file.toStdString();
    }

    QString m_dir;
    std::shared_ptr<MemoryPreferences> m_preferences = std::make_shared<MemoryPreferences>();
};

} // namespace

TEST_P(OnboardingScreenshots, WelcomeAndShopDetails)
{
    kp::test::BusinessWorld world;
    world.backend.configured = false;
    // The lambdas below hold references to these locals. Locals die in reverse order, so the
    // harness and the controller are gone before the guest service and the world.
    GuestModeService guest(world.secureStore, world.ledger.handle(), world.clock, world.ids);
    WelcomeController controller;
    controller.setGuestMode([&]() -> GuestModeService & { return guest; });
    controller.setPreferences([this]() -> Preferences & { return *m_preferences; });
    controller.setBusinessService(world.service.get());
    QmlHarness h(size());
    h.setContextProperty(QStringLiteral("testController"), &controller);
    ASSERT_TRUE(h.load(QStringLiteral(
        "WelcomeScreen { anchors.fill: parent; drivesRouter: false; controller: testController }")))
        << h.errors().toStdString();
    h.settle();
    save(h, QStringLiteral("welcome"));
    controller.startWithoutAccount();
    // Starting without an account finishes later, through work on the ledger. The condition
    // therefore settles the ledger on each poll, and the picture waits until the controller
    // reports the shop details step.
    ASSERT_TRUE(h.waitFor([&] {
        world.ledger.settle();
        return controller.step() == WelcomeController::Step::ShopDetails;
    }));
    save(h, QStringLiteral("welcome_shop_details"));
}

TEST_P(OnboardingScreenshots, IntroSlides)
{
    QmlHarness h(size());
    ASSERT_TRUE(
        h.load(QStringLiteral("OnboardingScreen { anchors.fill: parent; drivesRouter: false }")))
        << h.errors().toStdString();
    QQuickItem *next = h.findByObjectName(QStringLiteral("nextButton"));
    ASSERT_NE(next, nullptr);
    // Four pictures need three clicks; a fourth click would finish the intro instead of turning a
    // page.
    for (int page = 1; page <= 4; ++page) {
        save(h, QStringLiteral("onboarding_%1").arg(page));
        if (page < 4)
            h.click(next);
    }
}

TEST_P(OnboardingScreenshots, UsageFocusForms)
{
    MemoryPreferences prefs;
    kp::test::BusinessWorld world;
    world.backend.configured = false;
    GuestModeService guest(world.secureStore, world.ledger.handle(), world.clock, world.ids);
    // The order matters: the guest business is created, then made current, and only then does
    // currentBusinessId() name the business whose groups are loaded.
    const Result<db::Business> business = kp::test::awaitTask(guest.startGuestMode());
    ASSERT_TRUE(business.isSuccess());
    kp::test::awaitTask(world.service->setGuestBusiness(business.value()));
    HomeFeaturesProvider provider(&prefs, [&]() -> BackendClient & { return world.backend; });
    kp::test::awaitTask(provider.loadForBusiness(world.service->currentBusinessId()));
    // Both forms get a new state and harness but share the provider. Nothing in the loop saves, so
    // the second form still starts from the groups loaded above.
    for (const bool firstTime : { true, false }) {
        HomeFeaturesScreenState state;
        state.setBusinessService(world.service.get());
        state.setProvider(&provider);
        QmlHarness h(size());
        h.setContextProperty(QStringLiteral("testState"), &state);
        ASSERT_TRUE(h.load(QStringLiteral("HomeFeaturesScreen { anchors.fill: parent; "
                                          "drivesRouter: false; firstTime: %1; "
                                          "screenState: testState }")
                               .arg(firstTime ? u"true" : u"false")))
            << h.errors().toStdString();
        if (firstTime) {
            state.choosePreset(QStringLiteral("salesAndStock"));
            save(h, QStringLiteral("usage_focus_presets"));
            state.chooseManually();
            save(h, QStringLiteral("usage_focus_manual"));
        } else {
            // With no saved choice the list starts with the groups all ticked, so this tap shows
            // suppliers unticked among ticked rows.
            state.toggleGroup(QStringLiteral("suppliers"));
            save(h, QStringLiteral("usage_focus_settings"));
        }
    }
}

// Two languages times two sizes run each test four times. The name suffix, such as tr_1280x720,
// keeps to letters, digits and underscores, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, OnboardingScreenshots,
    ::testing::Combine(
        ::testing::Values("tr", "en"), ::testing::Values(QSize(1280, 720), QSize(800, 600))),
    [](const ::testing::TestParamInfo<std::tuple<const char *, QSize>> &info) {
        const QSize size = std::get<1>(info.param);
        return std::string(std::get<0>(info.param)) + "_" + std::to_string(size.width()) + "x"
            + std::to_string(size.height());
    });
