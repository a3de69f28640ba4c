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

class Screens : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    Screens() { harness.setContextProperty(u"testBusiness"_qs, service.get()); }

    void saveScreenshot(const QString &name) { saveScreenshot(harness, name); }
    static void saveScreenshot(QmlHarness &harness, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            harness.grab().save(QDir(dir).filePath(name));
    }
    bool waitUntil(const std::function<bool()> &done)
    {
        return harness.waitFor([&] {
            ledger.settle();
            return done();
        });
    }

    QmlHarness harness { QSize(1280, 860) };
};

} // namespace

TEST_F(Screens, SelectionListsTheBusinessesAndATapGoesHome)
{
    backend.signIn(u"u1"_qs);
    kp::test::addBusinessRow(ledger, u"b1"_qs, u"u1"_qs, u"market"_qs, u"Güneş Market"_qs);
    kp::test::addBusinessRow(ledger, u"b2"_qs, u"boss"_qs, u"cafe"_qs, u"Köşe Kafe"_qs);
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(
            u"UPDATE businesses SET description = 'Mahallenin bakkalı' WHERE id = 'b1'; "
            "UPDATE businesses SET business_mode = 'wholesale' WHERE id = 'b2'; "
            "INSERT INTO business_members (id, business_id, user_id, role) VALUES ('m1', 'b2', 'u1', 'staff')"_qs);
    });
    ASSERT_TRUE(harness.load(
        u"BusinessSelectionScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs))
        << harness.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return harness.findText(u"Köşe Kafe"_qs) != nullptr; }));
    EXPECT_NE(harness.findText(u"İşletme Seçin"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Güneş Market"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Katıldığım"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Seyyar"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Diğer"_qs), nullptr); // the type label of "market"
    EXPECT_NE(harness.findText(u"Kafe"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Başka bir işletmeye katıl"_qs), nullptr);
    EXPECT_TRUE(harness.findByObjectName(u"newBusinessButton"_qs)->isVisible());
    EXPECT_EQ(service->currentBusinessId(), QString()); // two businesses, nothing chosen by itself
    saveScreenshot(u"business_selection.png"_qs);

    QSignalSpy navigation(harness.root()->findChild<QObject *>(u"navigator"_qs),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    harness.click(harness.findText(u"Köşe Kafe"_qs));
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    EXPECT_EQ(navigation.first().at(0).toString(), u"/home");
    EXPECT_TRUE(navigation.first().at(2).toBool());
    EXPECT_EQ(service->currentBusinessId(), u"b2");
}

TEST_F(Screens, SelectionWithoutBusinessesOffersToCreateOne)
{
    backend.signIn(u"u1"_qs);
    ASSERT_TRUE(harness.load(
        u"BusinessSelectionScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs));
    ASSERT_TRUE(waitUntil([&] { return harness.findText(u"Henüz işletmeniz yok"_qs) != nullptr; }));
    EXPECT_NE(harness.findText(u"İlk işletmenizi oluşturarak başlayın"_qs), nullptr);
    EXPECT_FALSE(harness.findByObjectName(u"newBusinessButton"_qs)->isVisible());
}

TEST_F(Screens, SwitchingNeverContinuesByItselfAndOffersBack)
{
    backend.signIn(u"u1"_qs);
    kp::test::addBusinessRow(ledger, u"b1"_qs, u"u1"_qs);
    ASSERT_TRUE(harness.load(
        u"BusinessSelectionScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness; isSwitch: true }"_qs));
    QSignalSpy navigation(harness.root()->findChild<QObject *>(u"navigator"_qs),
        SIGNAL(navigationRequested(QString, QVariant, bool)));
    ASSERT_TRUE(navigation.isValid());
    QSignalSpy back(harness.root()->findChild<QObject *>(u"navigator"_qs), SIGNAL(backRequested()));
    ASSERT_TRUE(back.isValid());
    ASSERT_TRUE(waitUntil([&] { return service->currentBusinessId() == u"b1"; })); // the lone one
    EXPECT_NE(harness.findText(u"İşletme Değiştir"_qs), nullptr);
    EXPECT_FALSE(harness.findByObjectName(u"signOutButton"_qs)->isVisible());
    EXPECT_TRUE(navigation.isEmpty());
    harness.click(harness.findText(u"Dükkan b1"_qs));
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(navigation.isEmpty());
}

TEST_F(Screens, SetupRefusesAShortNameAndCreatesTheBusiness)
{
    backend.signIn(u"u1"_qs);
    ASSERT_TRUE(harness.load(
        u"BusinessSetupScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs))
        << harness.errors().toStdString();
    EXPECT_NE(harness.findText(u"Defterinizi açalım"_qs), nullptr);
    EXPECT_NE(harness.findText(u"Araçla satış yapıyorum"_qs), nullptr);
    saveScreenshot(u"business_setup.png"_qs);

    auto *controller = harness.root()->property("controller").value<QObject *>();
    ASSERT_NE(controller, nullptr);
    controller->setProperty("name", u" A "_qs);
    harness.click(harness.findByObjectName(u"startButton"_qs));
    ASSERT_TRUE(waitUntil(
        [&] { return harness.findText(u"İşletme adı en az 2 karakter olmalıdır"_qs) != nullptr; }));
    EXPECT_TRUE(service->businesses().isEmpty());

    QSignalSpy navigation(harness.root()->findChild<QObject *>(u"navigator"_qs),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    controller->setProperty("name", u"Yol Dağıtım"_qs);
    harness.click(harness.findText(u"Araçla satış yapıyorum"_qs));
    harness.click(harness.findByObjectName(u"startButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    EXPECT_EQ(navigation.first().at(0).toString(), u"/home");
    ASSERT_TRUE(service->currentBusiness());
    EXPECT_EQ(service->currentBusiness()->businessMode, u"wholesale");
    EXPECT_EQ(service->currentBusiness()->businessType, u"wholesale"); // no sector chosen
}

TEST_F(Screens, CreateFormIsClosedToStaffAndGuardsTypedInput)
{
    backend.signIn(u"u1"_qs);
    kp::test::addBusinessRow(ledger, u"b2"_qs, u"boss"_qs);
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(
            u"INSERT INTO business_members (id, business_id, user_id, role) VALUES ('m1', 'b2', 'u1', 'staff')"_qs);
    });
    kp::test::awaitTask(service->loadBusinesses());
    ASSERT_TRUE(harness.load(
        u"CreateBusinessScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs))
        << harness.errors().toStdString();
    EXPECT_NE(harness.findText(u"Personel çalışma alanında işletme oluşturulamaz."_qs), nullptr);

    // Without any business the form is open.
    service->reset();
    ASSERT_TRUE(
        harness.waitFor([&] { return harness.findText(u"İşletme Bilgileri"_qs) != nullptr; }));
    auto *controller = harness.root()->property("controller").value<QObject *>();
    controller->setProperty("address", u"   "_qs);
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool());
    controller->setProperty("taxNumber", u"1"_qs);
    EXPECT_TRUE(harness.root()->property("hasUnsavedChanges").toBool());
    controller->setProperty("name", u"Güneş Market"_qs);
    saveScreenshot(u"create_business.png"_qs);

    QSignalSpy navigation(harness.root()->findChild<QObject *>(u"navigator"_qs),
        SIGNAL(navigationRequested(QString, QVariant, bool)));

    ASSERT_TRUE(navigation.isValid());
    QMetaObject::invokeMethod(controller, "submit"); // the button lies below the fold
    ASSERT_TRUE(waitUntil([&] { return navigation.size() > 0; }));
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool());
    EXPECT_EQ(service->currentBusiness()->taxNumber, u"1");
    EXPECT_EQ(service->currentBusiness()->address, std::nullopt);
}

TEST_F(Screens, EditFormShowsTheStoredSectorAndSavesTheChange)
{
    backend.signIn(u"u1"_qs);
    kp::test::addBusinessRow(ledger, u"b1"_qs, u"u1"_qs, u"bakkal"_qs, u"Güneş Market"_qs);
    kp::test::awaitTask(service->loadBusinesses());
    ASSERT_TRUE(harness.load(
        u"BusinessEditScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs))
        << harness.errors().toStdString();
    auto *controller = harness.root()->property("controller").value<QObject *>();
    ASSERT_TRUE(harness.waitFor([&] { return controller->property("loaded").toBool(); }));
    EXPECT_EQ(controller->property("sectorKey").toString(), u"market");
    EXPECT_NE(harness.findText(u"Market / Bakkal"_qs), nullptr);

    QSignalSpy back(harness.root()->findChild<QObject *>(u"navigator"_qs), SIGNAL(backRequested()));

    ASSERT_TRUE(back.isValid());
    controller->setProperty("description", u"  Mahallenin bakkalı "_qs);
    QMetaObject::invokeMethod(controller, "submit"); // the button lies below the fold
    ASSERT_TRUE(waitUntil([&] { return back.size() > 0; }));
    EXPECT_EQ(service->currentBusiness()->description, u"Mahallenin bakkalı");
    EXPECT_EQ(service->currentBusiness()->businessType, u"market");
}

namespace {

/// The screens that edit the current business "b1" of user "u1".
class EditScreen : public Screens
{
protected:
    void SetUp() override
    {
        backend.signIn(u"u1"_qs);
        kp::test::addBusinessRow(ledger, u"b1"_qs, u"u1"_qs, u"bakkal"_qs, u"Güneş Market"_qs);
        kp::test::awaitTask(service->loadBusinesses());
        SnackBars::instance().dismiss();
    }
    void TearDown() override { SnackBars::instance().dismiss(); }
    QObject *open(const QString &extra = {}) { return openIn(harness, extra); }
    QObject *openIn(QmlHarness &harness, const QString &extra)
    {
        harness.setContextProperty(u"testBusiness"_qs, service.get());
        const bool loaded = harness.load(
            u"BusinessEditScreen { anchors.fill: parent; businessService: testBusiness; %1 }"_qs
                .arg(extra));
        EXPECT_TRUE(loaded) << harness.errors().toStdString();
        if (!loaded)
            return nullptr;
        auto *controller = harness.root()->property("controller").value<QObject *>();
        EXPECT_TRUE(harness.waitFor([&] { return controller->property("loaded").toBool(); }));
        return controller;
    }
    QQuickItem *confirmButton(const char *name)
    {
        QQuickItem *button = nullptr;
        harness.waitFor([&] {
            button = harness.findByObjectName(QString::fromLatin1(name));
            return button != nullptr;
        });
        harness.wait(300); // the opening transition
        return button;
    }
};

} // namespace

TEST_F(EditScreen, BackWithChangesAsksFirstAndLeavesOnlyOnExit)
{
    Router &router = Router::instance();
    router.resetTo(u"/home"_qs);
    router.push(u"/business/edit"_qs);
    QObject *controller = open();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(harness.root()->property("hasUnsavedChanges").toBool()) << "as read";
    saveScreenshot(u"business_edit.png"_qs);

    controller->setProperty("description", u"Mahallenin bakkalı"_qs);
    ASSERT_TRUE(harness.root()->property("hasUnsavedChanges").toBool());
    EXPECT_FALSE(router.back()) << "Esc asks instead of leaving";
    QQuickItem *stay = confirmButton("confirmCancel");
    ASSERT_NE(stay, nullptr);
    EXPECT_NE(harness.findText(u"Değişiklikler Kaydedilmedi"_qs), nullptr);
    harness.click(stay);
    harness.wait(300);
    EXPECT_EQ(router.depth(), 2);
    EXPECT_EQ(controller->property("description").toString(), u"Mahallenin bakkalı");

    // The arrow asks the same way; "Çık" leaves without saving.
    QSignalSpy back(harness.root()->findChild<QObject *>(u"navigator"_qs), SIGNAL(backRequested()));
    ASSERT_TRUE(back.isValid());
    harness.click(harness.findByObjectName(u"backButton"_qs));
    QQuickItem *leave = confirmButton("confirmAccept");
    ASSERT_NE(leave, nullptr);
    harness.click(leave);
    ASSERT_TRUE(harness.waitFor([&] { return router.depth() == 1; }));
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(service->currentBusiness()->description, std::nullopt);
}

TEST_F(EditScreen, UnchangedOrSavedFormLeavesWithoutAskingAndTheSaveIsAnnounced)
{
    Router &router = Router::instance();
    router.resetTo(u"/home"_qs);
    router.push(u"/business/edit"_qs);
    QObject *controller = open();
    ASSERT_NE(controller, nullptr);
    controller->setProperty("name", u"Güneş Market 2"_qs);
    QMetaObject::invokeMethod(controller, "submit");
    // The save closes the screen without a question and the one snack-bar host says so.
    ASSERT_TRUE(waitUntil([&] { return router.depth() == 1; }));
    EXPECT_EQ(harness.findByObjectName(u"confirmDialog"_qs), nullptr);
    EXPECT_EQ(service->currentBusiness()->name, u"Güneş Market 2");
    EXPECT_TRUE(SnackBars::instance().isVisible());
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Success);
    EXPECT_EQ(SnackBars::instance().message(), u"İşletme bilgileri güncellendi");
}

TEST_F(EditScreen, ARefusedNameShowsItsReasonInViewAndClearsWhenValid)
{
    QmlHarness harness(QSize(800, 600)); // the smallest window: the form scrolls
    QObject *controller = openIn(harness, u"drivesRouter: false"_qs);
    ASSERT_NE(controller, nullptr);
    auto *page = harness.findByObjectName(u"formPageFlickable"_qs);
    ASSERT_NE(page, nullptr);
    page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
    ASSERT_GT(page->property("contentY").toReal(), 0) << "the name field is scrolled away";

    controller->setProperty("name", QString(101, u'a'));
    harness.click(harness.findByObjectName(u"saveButton"_qs));
    const QString reason = u"İşletme adı en fazla 100 karakter olabilir"_qs;
    QQuickItem *error = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (error = harness.findText(reason)) != nullptr; }));
    harness.wait(100); // the scroll after the message's layout
    const QRectF shown = error->mapRectToItem(page, QRectF(0, 0, error->width(), error->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), page->height()) << "the reason is on screen, next to the field";
    saveScreenshot(harness, u"business_edit_refused_800x600.png"_qs);
    EXPECT_EQ(service->currentBusiness()->name, u"Güneş Market");

    controller->setProperty("name", u"Güneş Market"_qs);
    EXPECT_TRUE(harness.waitFor([&] { return harness.findText(reason) == nullptr; }));
}

TEST_F(EditScreen, TheLogoOpensTheFileDialogByMouseAndKeyboard)
{
    QObject *controller = open(u"drivesRouter: false"_qs);
    ASSERT_NE(controller, nullptr);
    QObject *dialog = harness.root()->findChild<QObject *>(u"logoDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    harness.click(harness.findByObjectName(u"logoButton"_qs));
    ASSERT_TRUE(harness.waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_FALSE(SnackBars::instance().isVisible());
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(harness.waitFor([&] { return !dialog->property("visible").toBool(); }));

    QQuickItem *logo = harness.findByObjectName(u"logoButton"_qs);
    logo->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(logo->window(), Qt::Key_Return);
    EXPECT_TRUE(harness.waitFor([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "close");
}

TEST(BusinessFormLogo, TheChosenFileIsALocalPathWithItsLettersDecoded)
{
    BusinessFormController form;
    form.chooseLogo(QUrl(u"file:///home/ay%C5%9Fe/Masa%C3%BCst%C3%BC/d%C3%BCkkan%20logo.png"_qs));
    EXPECT_EQ(form.logoFile(), u"/home/ayşe/Masaüstü/dükkan logo.png");
    form.chooseLogo(QUrl(u"https://example.com/logo.png"_qs));
    EXPECT_EQ(form.logoFile(), u"/home/ayşe/Masaüstü/dükkan logo.png") << "not a local file";
}

TEST_F(Screens, TheFormReadsInEnglishAndShowsAnAmpersandAsWritten)
{
    kp::test::LanguageGuard english(u"en"_qs);
    QmlTranslator::install();
    backend.signIn(u"u1"_qs);
    ASSERT_TRUE(harness.load(
        u"CreateBusinessScreen { anchors.fill: parent; drivesRouter: false; businessService: testBusiness }"_qs))
        << harness.errors().toStdString();
    EXPECT_EQ(
        harness.findByObjectName(u"businessEmailField"_qs)->property("placeholder").toString(),
        u"example@business.com");
    QObject *dialog = harness.root()->findChild<QObject *>(u"logoDialog"_qs);
    EXPECT_EQ(dialog->property("title").toString(), u"Choose an image from the computer");
    EXPECT_TRUE(dialog->property("nameFilters").toStringList().first().startsWith(u"Image ("_qs));

    QQuickItem *sectors = harness.findByObjectName(u"sectorChoice"_qs);
    ASSERT_NE(sectors, nullptr);
    auto *box = sectors->findChild<QQuickItem *>(u"choiceBox"_qs);
    ASSERT_NE(box, nullptr);
    QObject *popup = box->property("popup").value<QObject *>();
    QMetaObject::invokeMethod(popup, "open");
    const QString greengrocer = u"Greengrocer / Fruit & Vegetables"_qs;
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(harness.waitFor([&] {
        entry = harness.findText(greengrocer);
        return entry && entry->objectName() == u"choiceEntry";
    })) << "a plain label shows the & as written, no shortcut mark";
}
