// The welcome screen's state without a window: the account-less start, the step that asks for
// the shop's own name, and the language chip.

#include "core/preferences.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/welcome_controller.h"
#include "features/business/business_fixture.h"
#include "support/log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Each test gets its own backend world, guest service and controller. The controller sits in a
// QPointer, which turns null when its object is deleted, so a test may delete the controller
// halfway and the delete in TearDown then does nothing.
class WelcomeStart : public ::testing::Test
{
protected:
    // Declared before the guest service, which is built from this world's store, clock and ids.
    // Members are destroyed in reverse order, so the service goes first.
    kp::test::BusinessWorld world;
    std::unique_ptr<GuestModeService> guest;
    QPointer<WelcomeController> controller = new WelcomeController;

    void SetUp() override
    {
        world.backend.configured = false;
        useLedger(world.ledger.handle());
    }
    void TearDown() override { delete controller; }

    // Builds a guest service on the given ledger handle and wires it to the controller. SetUp
    // calls it with the working ledger; a test may call it again with another handle before
    // starting.
    void useLedger(db::DatabaseHandle handle)
    {
        guest
            = std::make_unique<GuestModeService>(world.secureStore, handle, world.clock, world.ids);
        // The callback looks up the guest member each time it is called, so it returns whichever
        // service useLedger built last.
        controller->setGuestMode([this]() -> GuestModeService & { return *guest; });
        controller->setBusinessService(world.service.get());
    }
    // Counts business rows of the fixed guest user straight from the table, so a duplicate created
    // by a repeated start would show.
    int guestBusinesses()
    {
        return world.ledger.count(
            QStringLiteral("SELECT COUNT(*) FROM businesses WHERE user_id = 'guest-local-user'"));
    }
};

} // namespace

TEST_F(WelcomeStart, AFreshGuestShopIsAskedForItsNameAndOneNamedBeforeGoesHome)
{
    struct Case
    {
        const char *existingName; // the guest business already on this computer; none: new
        WelcomeController::Step step;
        int homeRequests;
    };
    // A missing business and the padded name in the second row both lead to the shop details step,
    // with no home request. Only the last row, with a name of the shop's own, requests home once
    // and leaves the step at Pitch.
    const Case cases[] = {
        { nullptr, WelcomeController::Step::ShopDetails, 0 },
        { "  Kalvoren ", WelcomeController::Step::ShopDetails, 0 },
        { "Güneş Market", WelcomeController::Step::Pitch, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.existingName ? c.existingName : "(new)");
        // A separate world per case, since a business left by one case would change whether the
        // next one counts as new.
        kp::test::BusinessWorld local;
        local.backend.configured = false;
        if (c.existingName)
            kp::test::addBusinessRow(local.ledger, QStringLiteral("g1"),
                QStringLiteral("guest-local-user"), QStringLiteral("retail"),
                QString::fromUtf8(c.existingName));
        GuestModeService service(local.secureStore, local.ledger.handle(), local.clock, local.ids);
        WelcomeController welcome;
        welcome.setGuestMode([&]() -> GuestModeService & { return service; });
        welcome.setBusinessService(local.service.get());
        QSignalSpy home(&welcome, &WelcomeController::homeRequested);
        QSignalSpy step(&welcome, &WelcomeController::stepChanged);

        welcome.startWithoutAccount();
        // The end of the busy state marks the end of the start. The settle after it lets remaining
        // ledger work finish before the signals are counted.
        ASSERT_TRUE(local.ledger.settleUntil([&] { return !welcome.starting(); }));
        local.ledger.settle();

        EXPECT_EQ(welcome.step(), c.step);
        EXPECT_EQ(step.size(), c.step == WelcomeController::Step::ShopDetails ? 1 : 0);
        EXPECT_EQ(home.size(), c.homeRequests);
        // An assertion rather than an expectation, because the next line dereferences the
        // optional.
        ASSERT_TRUE(local.service->currentBusiness().has_value());
        EXPECT_EQ(local.service->currentBusiness()->userId, u"guest-local-user");
    }
}

TEST_F(WelcomeStart, ASecondPressWhileStartingDoesNothing)
{
    QSignalSpy starting(controller.data(), &WelcomeController::startingChanged);
    // Holding the ledger keeps the first start unfinished, so the second press surely arrives
    // while the controller is busy.
    world.ledger.hold();
    controller->startWithoutAccount();
    controller->startWithoutAccount();
    EXPECT_TRUE(controller->starting());
    EXPECT_EQ(starting.size(), 1) << "the busy flag was set once";
    world.ledger.release();
    ASSERT_TRUE(world.ledger.settleUntil([&] { return !controller->starting(); }));
    world.ledger.settle();
    EXPECT_EQ(guestBusinesses(), 1);
    // One change to busy and one back. A second accepted press would show up here or as a second
    // guest business.
    EXPECT_EQ(starting.size(), 2);
}

TEST_F(WelcomeStart, ClosingTheScreenMidStartNavigatesNowhereAndAdoptsNothing)
{
    int navigations = 0;
    // Both connections use this object as their context. It is declared after the counter and so
    // destroyed before it, which ends the connections while the counter still exists.
    QObject observer;
    QObject::connect(
        controller.data(), &WelcomeController::homeRequested, &observer, [&] { ++navigations; });
    QObject::connect(
        controller.data(), &WelcomeController::stepChanged, &observer, [&] { ++navigations; });
    world.ledger.hold();
    controller->startWithoutAccount();
    delete controller; // the screen closes while the start waits for the ledger
    world.ledger.release();
    // The start that was waiting gets its chance to finish here, after the controller is gone.
    // Without this the checks below would pass merely because nothing had run yet.
    world.ledger.settle(20);
    EXPECT_EQ(navigations, 0);
    EXPECT_FALSE(world.service->currentBusiness().has_value())
        << "the guest business is not made current for a screen that is gone";
}

TEST_F(WelcomeStart, AFailedStartReportsItsMessageAndFreesTheButton)
{
    kp::test::LogCapture log;
    // Replaces the service from SetUp with one on a default handle. The world's own ledger stays
    // usable and still drives the waiting below.
    useLedger(db::DatabaseHandle()); // no ledger is open
    QSignalSpy errors(controller.data(), &WelcomeController::errorOccurred);
    QSignalSpy home(controller.data(), &WelcomeController::homeRequested);
    controller->startWithoutAccount();
    ASSERT_TRUE(world.ledger.settleUntil([&] { return errors.size() == 1; }));
    // Only the fixed beginning is compared, as the text after the colon carries the detail of the
    // failure.
    EXPECT_TRUE(errors.first().at(0).toString().startsWith(u"Deneme modu başlatılamadı: "))
        << errors.first().at(0).toString().toStdString();
    EXPECT_FALSE(controller->starting());
    EXPECT_EQ(controller->step(), WelcomeController::Step::Pitch);
    EXPECT_EQ(home.size(), 0);
}

TEST(WelcomeLanguageChip, OffersTheOtherLanguageAndTwoTapsComeBack)
{
    struct Case
    {
        const char *current;
        const char *label;
        const char *name;
        const char *target;
    };
    const Case cases[] = {
        { "tr", "EN", "English", "en" },
        { "en", "TR", "Türkçe", "tr" },
    };
    WelcomeController controller;
    QSignalSpy changed(&controller, &WelcomeController::languageCodeChanged);
    for (const Case &c : cases) {
        controller.setLanguageCode(QString::fromUtf8(c.current));
        EXPECT_EQ(controller.languageChipLabel(), QString::fromUtf8(c.label)) << c.current;
        EXPECT_EQ(controller.languageChipName(), QString::fromUtf8(c.name)) << c.current;
        EXPECT_EQ(controller.languageChipTarget(), QString::fromUtf8(c.target)) << c.current;
    }
    // Two taps: each follows the chip's target, and the second lands on the first language.
    controller.setLanguageCode(QStringLiteral("tr"));
    controller.setLanguageCode(controller.languageChipTarget());
    controller.setLanguageCode(controller.languageChipTarget());
    EXPECT_EQ(controller.languageCode(), u"tr");
    EXPECT_EQ(controller.languageChipLabel(), u"EN");
    // Five calls, four signals: the last four each switch the language, so the first call, which
    // sets "tr", emits nothing. The count therefore also shows that the controller starts in "tr"
    // and that setting the current language again is silent.
    EXPECT_EQ(changed.size(), 4);
}
