// The set-up and selection screens over a real business context: what they show and what a
// tap does. With KP_SCREENSHOT_DIR set (and a real display), each test also saves its screen.

#include "core/qml_translator.h"
#include "core/utils/language_guard.h"
#include "features/business/business_fixture.h"
#include "features/business/business_form_controller.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Loads the business screens as QML into a test window over a real service and ledger, then drives
// them by clicks, keys, controller properties and invoked methods. The fixture publishes its
// service to QML as testBusiness, and the loaded snippets bind it to the screen. Where a snippet
// sets drivesRouter to false, leaving is observed through the signals of the screen's "navigator"
// object; otherwise the shared Router moves and its depth is checked. Rows are seeded before a
// screen loads, and results that depend on ledger work are awaited with waitUntil(). EditScreen
// builds on this fixture for the tests that edit one current business.
class Screens : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    Screens() { harness.setContextProperty(QStringLiteral("testBusiness"), service.get()); }

    // Shorthand for the fixture's own window. The static overload takes the window as an argument
    // because one test opens a second, smaller one.
    void saveScreenshot(const QString &name) { saveScreenshot(harness, name); }
    static void saveScreenshot(QmlHarness &harness, const QString &name)
    {
        // With the variable unset nothing is grabbed or written, so an ordinary run leaves no
        // files behind.
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            harness.grab().save(QDir(dir).filePath(name));
    }
    // Settles the ledger on every poll before asking the condition, so service work that waits on
    // the ledger can finish. Conditions that depend on the window alone can use harness.waitFor()
    // directly.
    bool waitUntil(const std::function<bool()> &done)
    {
        return harness.waitFor([&] {
            ledger.settle();
            return done();
        });
    }

    // Being a member of the derived class, the window is destroyed before the BusinessWorld base,
    // so the QML never outlives the service it points to.
    QmlHarness harness { QSize(1280, 860) };
};

} // namespace

TEST_F(Screens, SelectionListsTheBusinessesAndATapGoesHome)
{
    backend.signIn(QStringLiteral("u1"));
    kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("u1"),
        QStringLiteral("market"), QStringLiteral("Güneş Market"));
    kp::test::addBusinessRow(ledger, QStringLiteral("b2"), QStringLiteral("boss"),
        QStringLiteral("cafe"), QStringLiteral("Köşe Kafe"));
    // b2 belongs to boss, so the membership is what brings it into u1's list. The description and
    // the mode are set here because addBusinessRow() has no parameters for them.
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral(
            "UPDATE businesses SET description = 'Mahallenin bakkalı' WHERE id = 'b1'; "
            "UPDATE businesses SET business_mode = 'wholesale' WHERE id = 'b2'; "
            "INSERT INTO business_members (id, business_id, user_id, role) VALUES ('m1', 'b2', "
            "'u1', 'staff')"));
    });
    ASSERT_TRUE(
        harness.load(QStringLiteral("BusinessSelectionScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    // The list arrives after the screen has loaded. Once this card is up, the other texts are
    // checked without further waiting.
    ASSERT_TRUE(
        waitUntil([&] { return harness.findText(QStringLiteral("Köşe Kafe")) != nullptr; }));
    EXPECT_NE(harness.findText(QStringLiteral("İşletme Seçin")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Güneş Market")), nullptr);
    // This label and the next come from b2: the first from u1 being a member there, the second
    // from its wholesale mode.
    EXPECT_NE(harness.findText(QStringLiteral("Katıldığım")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Seyyar")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Diğer")), nullptr); // the type label of "market"
    EXPECT_NE(harness.findText(QStringLiteral("Kafe")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Başka bir işletmeye katıl")), nullptr);
    EXPECT_TRUE(harness.findByObjectName(QStringLiteral("newBusinessButton"))->isVisible());
    EXPECT_EQ(service->currentBusinessId(), QString()); // two businesses, nothing chosen by itself
    saveScreenshot(QStringLiteral("business_selection.png"));

    // The spy is attached before the click, so the navigation can't slip by unrecorded.
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    // The signal is named by text and resolved at run time. A wrong signature would leave a spy
    // that stays empty, which looks the same as a screen that never navigated.
    ASSERT_TRUE(navigation.isValid());
    harness.click(harness.findText(QStringLiteral("Köşe Kafe")));
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    EXPECT_EQ(navigation.first().at(0).toString(), u"/home");
    EXPECT_TRUE(navigation.first().at(2).toBool());
    // The tapped business is already the current one by the time the navigation is seen, so the
    // home page opens on the right data.
    EXPECT_EQ(service->currentBusinessId(), u"b2");
}

TEST_F(Screens, SelectionWithoutBusinessesOffersToCreateOne)
{
    backend.signIn(QStringLiteral("u1"));
    ASSERT_TRUE(
        harness.load(QStringLiteral("BusinessSelectionScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")));
    ASSERT_TRUE(waitUntil(
        [&] { return harness.findText(QStringLiteral("Henüz işletmeniz yok")) != nullptr; }));
    EXPECT_NE(harness.findText(QStringLiteral("İlk işletmenizi oluşturarak başlayın")), nullptr);
    // The button is still found in this state and merely hidden, so its visibility is checked and
    // not its absence.
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("newBusinessButton"))->isVisible());
}

TEST_F(Screens, SwitchingNeverContinuesByItselfAndOffersBack)
{
    backend.signIn(QStringLiteral("u1"));
    kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("u1"));
    // isSwitch is the one difference from the plain selection screen: the user came from a running
    // business and has somewhere to go back to.
    ASSERT_TRUE(
        harness.load(QStringLiteral("BusinessSelectionScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness; isSwitch: true }")));
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));
    ASSERT_TRUE(navigation.isValid());
    QSignalSpy back(
        harness.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    ASSERT_TRUE(back.isValid());
    // A lone business is made current by loading, unlike the two in the selection test. The switch
    // screen must still stay open, which the empty navigation spy confirms below.
    ASSERT_TRUE(waitUntil([&] { return service->currentBusinessId() == u"b1"; })); // the lone one
    EXPECT_NE(harness.findText(QStringLiteral("İşletme Değiştir")), nullptr);
    EXPECT_FALSE(harness.findByObjectName(QStringLiteral("signOutButton"))->isVisible());
    EXPECT_TRUE(navigation.isEmpty());
    // No name was given when the row was added, so addBusinessRow() composed "Dükkan " and the id.
    // Tapping the business that is already current asks to go back once and doesn't open the home
    // page anew.
    harness.click(harness.findText(QStringLiteral("Dükkan b1")));
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(navigation.isEmpty());
}

TEST_F(Screens, SetupRefusesAShortNameAndCreatesTheBusiness)
{
    backend.signIn(QStringLiteral("u1"));
    ASSERT_TRUE(
        harness.load(QStringLiteral("BusinessSetupScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    EXPECT_NE(harness.findText(QStringLiteral("Defterinizi açalım")), nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Araçla satış yapıyorum")), nullptr);
    saveScreenshot(QStringLiteral("business_setup.png"));

    // The form's state lives in the controller, reached here as a plain QObject. Setting its
    // properties by name stands in for typing into the fields.
    auto *controller = harness.root()->property("controller").value<QObject *>();
    ASSERT_NE(controller, nullptr);
    // Three characters as typed, but one once the blanks are trimmed. A check on the raw length
    // would let this through the minimum of two.
    controller->setProperty("name", QStringLiteral(" A "));
    harness.click(harness.findByObjectName(QStringLiteral("startButton")));
    ASSERT_TRUE(waitUntil([&] {
        return harness.findText(QStringLiteral("İşletme adı en az 2 karakter olmalıdır"))
            != nullptr;
    }));
    // The refusal must come before anything is created, so the list is still empty.
    EXPECT_TRUE(service->businesses().isEmpty());

    // Attached after the refused attempt, so what it records belongs to the second, valid one.
    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    controller->setProperty("name", QStringLiteral("Yol Dağıtım"));
    // This choice is what makes the mode wholesale in the checks below.
    harness.click(harness.findText(QStringLiteral("Araçla satış yapıyorum")));
    harness.click(harness.findByObjectName(QStringLiteral("startButton")));
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    EXPECT_EQ(navigation.first().at(0).toString(), u"/home");
    ASSERT_TRUE(service->currentBusiness());
    EXPECT_EQ(service->currentBusiness()->businessMode, u"wholesale");
    EXPECT_EQ(service->currentBusiness()->businessType, u"wholesale"); // no sector chosen
}

TEST_F(Screens, CreateFormIsClosedToStaffAndGuardsTypedInput)
{
    backend.signIn(QStringLiteral("u1"));
    kp::test::addBusinessRow(ledger, QStringLiteral("b2"), QStringLiteral("boss"));
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                              "VALUES ('m1', 'b2', 'u1', 'staff')"));
    });
    // The memberships have to be known before the form opens, because the refusal is looked for
    // right after loading, without a wait.
    kp::test::awaitTask(service->loadBusinesses());
    ASSERT_TRUE(
        harness.load(QStringLiteral("CreateBusinessScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    EXPECT_NE(harness.findText(QStringLiteral("Personel çalışma alanında işletme oluşturulamaz.")),
        nullptr);

    // Without any business the form is open.
    service->reset();
    ASSERT_TRUE(harness.waitFor(
        [&] { return harness.findText(QStringLiteral("İşletme Bilgileri")) != nullptr; }));
    auto *controller = harness.root()->property("controller").value<QObject *>();
    // Blanks alone don't count as typed input, so leaving would lose nothing. The single digit of
    // the tax number two lines down already does.
    controller->setProperty("address", QStringLiteral("   "));
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool());
    controller->setProperty("taxNumber", QStringLiteral("1"));
    EXPECT_TRUE(harness.root()->property("hasUnsavedChanges").toBool());
    controller->setProperty("name", QStringLiteral("Güneş Market"));
    saveScreenshot(QStringLiteral("create_business.png"));

    QSignalSpy navigation(harness.root()->findChild<QObject *>(QStringLiteral("navigator")),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    QMetaObject::invokeMethod(controller, "submit"); // the button lies below the fold
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    // The fields still hold their text after the save, yet it must no longer count as unsaved.
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool());
    EXPECT_EQ(service->currentBusiness()->taxNumber, u"1");
    // The blank address is stored as no value at all, not as an empty or blank string.
    EXPECT_EQ(service->currentBusiness()->address, std::nullopt);
}

TEST_F(Screens, WithoutAnAccountANewBusinessAsksForOneInsteadOfCallingTheOwnerStaff)
{
    // The account-less shop's own owner, with its one business on this computer.
    kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("guest-local-user"));
    kp::test::awaitTask(service->loadBusinesses());
    ASSERT_TRUE(
        harness.load(QStringLiteral("CreateBusinessScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    const QString needed = QStringLiteral("Bir işletme daha eklemek için hesap gerekir: ücretsiz "
                                          "hesap açın, kayıtlarınız hesabınıza taşınır.");
    // On a timeout the failure prints the texts that were on screen, which shows what message
    // appeared in place of the expected one.
    ASSERT_TRUE(harness.waitFor([&] { return harness.findText(needed) != nullptr; }))
        << harness.visibleTexts().join(u'|').toStdString();
    // The owner has to be told about the missing account; the staff message would give a wrong
    // reason for the same closed form.
    EXPECT_EQ(harness.findText(QStringLiteral("Personel çalışma alanında işletme oluşturulamaz.")),
        nullptr);
    QQuickItem *open = harness.findByObjectName(QStringLiteral("openAccount"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible()) << "the way to the account is on the page";
}

TEST_F(Screens, EditFormShowsTheStoredSectorAndSavesTheChange)
{
    backend.signIn(QStringLiteral("u1"));
    // "bakkal" is stored on purpose: it differs from the key the form uses for that sector, so the
    // mapping below is put to the test.
    kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("u1"),
        QStringLiteral("bakkal"), QStringLiteral("Güneş Market"));
    kp::test::awaitTask(service->loadBusinesses());
    ASSERT_TRUE(
        harness.load(QStringLiteral("BusinessEditScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    auto *controller = harness.root()->property("controller").value<QObject *>();
    // The form fills itself after loading. Reading or setting properties before this point could
    // meet values that are not yet the stored ones.
    ASSERT_TRUE(harness.waitFor([&] { return controller->property("loaded").toBool(); }));
    // The stored "bakkal" is shown as the sector "market", whose label names both words.
    EXPECT_EQ(controller->property("sectorKey").toString(), u"market");
    EXPECT_NE(harness.findText(QStringLiteral("Market / Bakkal")), nullptr);

    QSignalSpy back(
        harness.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));

    ASSERT_TRUE(back.isValid());
    controller->setProperty("description", QStringLiteral("  Mahallenin bakkalı "));
    QMetaObject::invokeMethod(controller, "submit"); // the button lies below the fold
    ASSERT_TRUE(waitUntil([&] { return back.size() > 0; }));
    // The blanks around the typed description are trimmed before it is stored.
    EXPECT_EQ(service->currentBusiness()->description, u"Mahallenin bakkalı");
    // Saving writes the sector's key, so the old "bakkal" becomes "market" although the sector was
    // never touched.
    EXPECT_EQ(service->currentBusiness()->businessType, u"market");
}

namespace {

/// The screens that edit the current business "b1" of user "u1".
class EditScreen : public Screens
{
protected:
    // The single business becomes current once the list is loaded, and that is the one the edit
    // screen reads. The snack bars are shared by the process, so a message left by an earlier test
    // is dismissed; otherwise it could pass for this test's own.
    void SetUp() override
    {
        backend.signIn(QStringLiteral("u1"));
        kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("u1"),
            QStringLiteral("bakkal"), QStringLiteral("Güneş Market"));
        kp::test::awaitTask(service->loadBusinesses());
        SnackBars::instance().dismiss();
    }
    void TearDown() override { SnackBars::instance().dismiss(); }
    // extra is QML text placed inside the screen's braces. Left empty, it keeps drivesRouter at
    // its default, and the screen then moves the real Router.
    QObject *open(const QString &extra = {}) { return openIn(harness, extra); }
    // Opens the edit screen in the given window and returns its controller once the stored values
    // are in. The parameter hides the fixture's harness, so the context property is set again for
    // a window that hasn't got it yet.
    QObject *openIn(QmlHarness &harness, const QString &extra)
    {
        harness.setContextProperty(QStringLiteral("testBusiness"), service.get());
        const bool loaded = harness.load(QStringLiteral(
            "BusinessEditScreen { anchors.fill: parent; businessService: testBusiness; %1 }")
                                             .arg(extra));
        // ASSERT_ macros need a function returning void, so a failed load is recorded here and
        // reported as null. Callers assert on the pointer before using it.
        EXPECT_TRUE(loaded) << harness.errors().toStdString();
        if (!loaded)
            return nullptr;
        auto *controller = harness.root()->property("controller").value<QObject *>();
        EXPECT_TRUE(harness.waitFor([&] { return controller->property("loaded").toBool(); }));
        return controller;
    }
    // Waits for a button of the confirmation dialog, which appears some time after the attempt to
    // leave. The result is null if it never does, so callers check it before clicking.
    QQuickItem *confirmButton(const char *name)
    {
        QQuickItem *button = nullptr;
        harness.waitFor([&] {
            button = harness.findByObjectName(QString::fromLatin1(name));
            return button != nullptr;
        });
        harness.settle(); // the opening transition
        return button;
    }
};

} // namespace

TEST_F(EditScreen, BackWithChangesAsksFirstAndLeavesOnlyOnExit)
{
    Router &router = Router::instance();
    // The router is shared by the process, so its history is reset first. One entry plus the
    // pushed edit page makes a depth of 2: still 2 means the screen stayed, 1 means it was left.
    router.resetTo(QStringLiteral("/home"));
    router.push(QStringLiteral("/business/edit"));
    QObject *controller = open();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool()) << "as read";
    saveScreenshot(QStringLiteral("business_edit.png"));

    controller->setProperty("description", QStringLiteral("Mahallenin bakkalı"));
    ASSERT_TRUE(harness.root()->property("hasUnsavedChanges").toBool());
    // The return value tells whether the router really went back; here the screen holds it up to
    // ask.
    EXPECT_FALSE(router.back()) << "Esc asks instead of leaving";
    QQuickItem *stay = confirmButton("confirmCancel");
    ASSERT_NE(stay, nullptr);
    EXPECT_NE(harness.findText(QStringLiteral("Değişiklikler Kaydedilmedi")), nullptr);
    harness.click(stay);
    harness.settle();
    // Staying keeps both the page and the typed text, so the user can go on where they stopped.
    EXPECT_EQ(router.depth(), 2);
    EXPECT_EQ(controller->property("description").toString(), u"Mahallenin bakkalı");

    // The arrow asks the same way; "Çık" leaves without saving.
    QSignalSpy back(
        harness.root()->findChild<QObject *>(QStringLiteral("navigator")), SIGNAL(backRequested()));
    ASSERT_TRUE(back.isValid());
    harness.click(harness.findByObjectName(QStringLiteral("backButton")));
    QQuickItem *leave = confirmButton("confirmAccept");
    ASSERT_NE(leave, nullptr);
    harness.click(leave);
    ASSERT_TRUE(harness.waitFor([&] { return router.depth() == 1; }));
    // Clicking the arrow only opened the question. Had it also requested the way back, there would
    // be two signals here.
    EXPECT_EQ(back.size(), 1);
    // The typed description was dropped on leaving, so the business still has none.
    EXPECT_EQ(service->currentBusiness()->description, std::nullopt);
}

TEST_F(EditScreen, UnchangedOrSavedFormLeavesWithoutAskingAndTheSaveIsAnnounced)
{
    Router &router = Router::instance();
    router.resetTo(QStringLiteral("/home"));
    router.push(QStringLiteral("/business/edit"));
    QObject *controller = open();
    ASSERT_NE(controller, nullptr);
    controller->setProperty("name", QStringLiteral("Güneş Market 2"));
    QMetaObject::invokeMethod(controller, "submit");
    // The save closes the screen without a question and the one snack-bar host says so.
    ASSERT_TRUE(waitUntil([&] { return router.depth() == 1; }));
    EXPECT_EQ(harness.findByObjectName(QStringLiteral("confirmDialog")), nullptr);
    EXPECT_EQ(service->currentBusiness()->name, u"Güneş Market 2");
    // SetUp() dismissed older messages, so a visible bar belongs to this save.
    EXPECT_TRUE(SnackBars::instance().isVisible());
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Success);
    EXPECT_EQ(SnackBars::instance().message(), u"İşletme bilgileri güncellendi");
}

TEST_F(EditScreen, ARefusedNameShowsItsReasonInViewAndClearsWhenValid)
{
    QmlHarness harness(QSize(800, 600)); // the smallest window: the form scrolls
    QObject *controller = openIn(harness, QStringLiteral("drivesRouter: false"));
    ASSERT_NE(controller, nullptr);
    auto *page = harness.findByObjectName(QStringLiteral("formPageFlickable"));
    ASSERT_NE(page, nullptr);
    // Scrolls to the very end: the largest offset is the content's height minus the visible
    // height, so content 1000 high in a view of 540 gives 460.
    page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
    // If the whole form fitted the window, the visibility checks below would pass without any
    // scrolling having happened.
    ASSERT_GT(page->property("contentY").toReal(), 0) << "the name field is scrolled away";

    // One character over the limit of 100, so the first length that must be refused.
    controller->setProperty("name", QString(101, u'a'));
    harness.click(harness.findByObjectName(QStringLiteral("saveButton")));
    const QString reason = QStringLiteral("İşletme adı en fazla 100 karakter olabilir");
    QQuickItem *error = nullptr;
    // The assignment inside the condition keeps the found item, whose position is measured next.
    ASSERT_TRUE(harness.waitFor([&] { return (error = harness.findText(reason)) != nullptr; }));
    harness.settle(); // the scroll after the message's layout
    // The rectangle is converted to the page's own coordinates, which stay fixed while the content
    // moves. Between 0 and the page's height therefore means visible.
    const QRectF shown = error->mapRectToItem(page, QRectF(0, 0, error->width(), error->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), page->height()) << "the reason is on screen, next to the field";
    saveScreenshot(harness, QStringLiteral("business_edit_refused_800x600.png"));
    EXPECT_EQ(service->currentBusiness()->name, u"Güneş Market");

    // The message must go away as soon as the name is valid again, without another press on save.
    controller->setProperty("name", QStringLiteral("Güneş Market"));
    EXPECT_TRUE(harness.waitFor([&] { return harness.findText(reason) == nullptr; }));
}

TEST_F(EditScreen, TheLogoOpensThePictureSheetByMouseAndKeyboardAndThenTheFileChooser)
{
    QObject *controller = open(QStringLiteral("drivesRouter: false"));
    ASSERT_NE(controller, nullptr);
    // Both are looked up as QObject children of the root, so they can be found while still closed,
    // before any click.
    QObject *dialog = harness.root()->findChild<QObject *>(QStringLiteral("photoFileDialog"));
    QObject *sheet = harness.root()->findChild<QObject *>(QStringLiteral("photoPickSheet"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(sheet, nullptr);
    harness.click(harness.findByObjectName(QStringLiteral("logoButton")));
    ASSERT_TRUE(harness.waitFor([&] { return sheet->property("opened").toBool(); }));
    EXPECT_FALSE(dialog->property("visible").toBool()) << "the sheet asks first";
    harness.click(harness.findByObjectName(QStringLiteral("photoPickGallery")));
    ASSERT_TRUE(harness.waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_FALSE(sheet->property("visible").toBool()) << "the sheet closes before the chooser";
    // Opening the chooser counts as neither a success nor an error, so nothing is announced.
    EXPECT_FALSE(SnackBars::instance().isVisible());
    QMetaObject::invokeMethod(dialog, "close");
    // The chooser has to be gone before the keyboard part, or the key press would come while it is
    // still open.
    ASSERT_TRUE(harness.waitFor([&] { return !dialog->property("visible").toBool(); }));

    QQuickItem *logo = harness.findByObjectName(QStringLiteral("logoButton"));
    // The key event is sent to the window, which passes it to the item with active focus, so the
    // logo has to take the focus first, as it would when reached by Tab.
    logo->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(logo->window(), Qt::Key_Return);
    EXPECT_TRUE(harness.waitFor([&] { return sheet->property("opened").toBool(); }));
    QMetaObject::invokeMethod(sheet, "close");
}

TEST(BusinessFormLogo, TheChosenFileIsALocalPathWithItsLettersDecoded)
{
    // The controller works without a business service here, because choosing a logo just turns the
    // address into a path.
    BusinessFormController form;
    // %C5%9F is ş, %C3%BC is ü and %20 is a blank in UTF-8 percent encoding. The path must hold
    // the letters themselves, or the file would not be found on disk.
    form.chooseLogo(
        QUrl(QStringLiteral("file:///home/ay%C5%9Fe/Masa%C3%BCst%C3%BC/d%C3%BCkkan%20logo.png")));
    EXPECT_EQ(form.logoFile(), u"/home/ayşe/Masaüstü/dükkan logo.png");
    // An address that is no local file is ignored, and the earlier choice is kept instead of being
    // cleared.
    form.chooseLogo(QUrl(QStringLiteral("https://example.com/logo.png")));
    EXPECT_EQ(form.logoFile(), u"/home/ayşe/Masaüstü/dükkan logo.png") << "not a local file";
}

TEST_F(Screens, TheFormReadsInEnglishAndShowsAnAmpersandAsWritten)
{
    // English and the translator are in place before the screen loads, so the texts it reads while
    // being built are already the translated ones.
    kp::test::LanguageGuard english(QStringLiteral("en"));
    QmlTranslator::install();
    backend.signIn(QStringLiteral("u1"));
    ASSERT_TRUE(
        harness.load(QStringLiteral("CreateBusinessScreen { anchors.fill: parent; drivesRouter: "
                                    "false; businessService: testBusiness }")))
        << harness.errors().toStdString();
    EXPECT_EQ(harness.findByObjectName(QStringLiteral("businessEmailField"))
                  ->property("placeholder")
                  .toString(),
        u"example@business.com");
    QObject *dialog = harness.root()->findChild<QObject *>(QStringLiteral("photoFileDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), u"Choose an image from the computer");
    // Just the start of the first filter is compared, which leaves the list of file patterns free
    // to change.
    EXPECT_TRUE(dialog->property("nameFilters")
                    .toStringList()
                    .first()
                    .startsWith(QStringLiteral("Image (")));

    QQuickItem *sectors = harness.findByObjectName(QStringLiteral("sectorChoice"));
    ASSERT_NE(sectors, nullptr);
    auto *box = sectors->findChild<QQuickItem *>(QStringLiteral("choiceBox"));
    ASSERT_NE(box, nullptr);
    QObject *popup = box->property("popup").value<QObject *>();
    // The popup is opened directly, since its entries are looked for on screen and a closed list
    // shows none.
    QMetaObject::invokeMethod(popup, "open");
    // Qt controls can read & in a label as the mark of a shortcut key and drop it from the shown
    // text, so a label that contains one is the case to check.
    const QString greengrocer = QStringLiteral("Greengrocer / Fruit & Vegetables");
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(harness.waitFor([&] {
        entry = harness.findText(greengrocer);
        // The null check has to come first, as the entry may not exist on early polls. The object
        // name makes sure the match is an entry of the list and not the same text somewhere else
        // on the form.
        return entry && entry->objectName() == u"choiceEntry";
    })) << "a plain label shows the & as written, no shortcut mark";
}
