// The home screen offscreen over a fixture business: the rail's destinations and actions, the
// drawer's entries and account tile, the hub tabs and the pages of screens still to come.
// Screenshots are written only when KP_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb to look at them).

#include "home_shell_fixture.h"

#include "core/qml_translator.h"
#include "core/tr.h"
#include "features/auth/sign_out_flow.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QDir>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp {
namespace {

using test::QmlHarness;

// Drives the QML HomeScreen in a real window against the fixture's shell. The tests act on it by
// clicks or by methods invoked by name, then read the result from three places: properties of the
// QML items, the shell object, and the Router singleton that the buttons send their routes to.
class HomeScreenTest : public test::HomeShellFixture
{
protected:
    // The router is one object for the whole process, so a route opened by one test would still be
    // current when the next begins.
    void TearDown() override { Router::instance().resetTo(QStringLiteral("/")); }

    /// Opens the shell over one business with the given standing, in a window of this size.
    std::unique_ptr<QmlHarness> openHome(
        const char *mode, TeamRole role, int businesses, QSize size = { 1280, 720 })
    {
        // Has to come first: it replaces teamRepository and empties the session, so a standing or
        // business set earlier would be lost. It also destroys the old shell, to which a harness
        // from an earlier call holds a bare pointer; that harness must be gone by then, as it is
        // when it lives inside the loop body.
        resetWorld();
        teamRepository->standings.insert(QStringLiteral("b1"), Yetkiler { role, false, false });
        auto b = business("b1", "u1", mode);
        b.name = QStringLiteral("Güneş Market");
        session.setBusiness(b, businesses);
        auto h = std::make_unique<QmlHarness>(size);
        // The QML below binds to testShell by name while it loads, so the property must exist
        // before load().
        h->setContextProperty(QStringLiteral("testShell"), shell.get());
        EXPECT_TRUE(
            h->load(QStringLiteral("HomeScreen { anchors.fill: parent; shell: testShell }")))
            << h->errors().toStdString();
        // Loading queues after-frame work in the fixture's list, which nothing else runs. The
        // second runFrames() picks up whatever was queued while the harness settled.
        runFrames();
        h->settle();
        runFrames();
        return h;
    }

    /// Every visible item of that object name, in tree order.
    static QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &objectName)
    {
        QList<QQuickItem *> found;
        // isVisible() is false for an item inside a hidden parent too, so the whole branch can be
        // dropped here. A null root gives an empty list.
        if (!root || !root->isVisible())
            return found;
        if (root->objectName() == objectName)
            found << root;
        for (QQuickItem *child : root->childItems())
            found << visibleNamed(child, objectName);
        return found;
    }
    /// The visible rail destinations' labels, top to bottom.
    static QStringList railLabels(QmlHarness &h)
    {
        QStringList labels;
        for (QQuickItem *item : visibleNamed(h.root(), QStringLiteral("railDestination")))
            labels << item->property("label").toString();
        return labels;
    }
    /// The drawer's rows as "[section]label", in order.
    QStringList drawerRows() const
    {
        QStringList rows;
        // The first row of a section carries its title in brackets even when the title is empty.
        // So "[]Ekip" starts an untitled section, "[SAHA]Kasa Teslimi" a titled one, and plain
        // "Ara" continues the section above it.
        for (const NavTileRow &r : shell->drawer()->rows())
            rows << (r.firstInSection ? QStringLiteral("[") + r.sectionTitle + QStringLiteral("]")
                                      : QString())
                    + r.label;
        return rows;
    }
    static QString shotDir() { return qEnvironmentVariable("KP_SCREENSHOT_DIR"); }
    void shot(QmlHarness &h, const QString &name)
    {
        // An unset variable reads as an empty string, so a normal run creates no folder and no
        // file.
        if (shotDir().isEmpty())
            return;
        QDir().mkpath(shotDir());
        h.settle();
        EXPECT_TRUE(h.grab().save(shotDir() + u'/' + name + QStringLiteral(".png")));
    }
};

// The business mode decides the new-record button: "Veresiye" opens the quick route in retail,
// "Sipariş" opens the credit options in wholesale. The role decides the last destination: an owner
// gets Param where staff get Kasa.
TEST_F(HomeScreenTest, RailShowsThePlansTabsAndTheNewRecordButtonsOpenRoutes)
{
    struct Case
    {
        const char *name;
        const char *mode;
        TeamRole role;
        QStringList rail;
        QString newEntry;
        QString newEntryRoute;
    };
    const Case cases[] = {
        { "retail owner", "retail", TeamRole::owner, { "Panel", "Defter", "Ürünler", "Param" },
            "Veresiye", "/transactions/quick" },
        { "wholesale owner", "wholesale", TeamRole::owner, { "Panel", "Bugün", "Bayiler", "Param" },
            "Sipariş", "/transactions/credit-options" },
        { "retail staff", "retail", TeamRole::staff, { "Panel", "Defter", "Ürünler", "Kasa" },
            "Veresiye", "/transactions/quick" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto h = openHome(c.mode, c.role, 1);
        // The owner's tabs depend on a standing that loads asynchronously, so the labels are
        // waited for and not read once. The lists are compared whole, which checks the order as
        // well as the names.
        ASSERT_TRUE(h->waitFor([&] { return railLabels(*h) == c.rail; }))
            << railLabels(*h).join(',').toStdString();
        QQuickItem *newEntry = h->findByObjectName(QStringLiteral("railNewEntryButton"));
        ASSERT_NE(newEntry, nullptr);
        EXPECT_EQ(newEntry->property("text").toString(), c.newEntry);
        h->click(newEntry);
        // The harness holds only HomeScreen, so a route change does not cover the rail and the
        // next button can be clicked at once. The router is not reset between cases either; each
        // check still means something because every click must move to a different name from the
        // one before.
        EXPECT_EQ(Router::instance().currentName(), c.newEntryRoute);
        h->click(h->findByObjectName(QStringLiteral("railCashButton")));
        EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/cash-register"));
        h->click(h->findByObjectName(QStringLiteral("railSettingsButton")));
        EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/settings"));
    }
}

// Follows clicks on the rail through to the shell's tab index and the page shown. A destination's
// position is its index, so Bugün gives 1 and the last of the four gives 3.
TEST_F(HomeScreenTest, ChoosingADestinationShowsItsTabAndScreensToComeSayNotBuilt)
{
    auto h = openHome("wholesale", TeamRole::owner, 2);
    ASSERT_TRUE(h->waitFor([&] { return railLabels(*h).size() == 4; }));
    // The panel tab's screen is not built in this program yet: its page says so.
    if (Router::instance().screenUrl(QStringLiteral("DashboardScreen")).isEmpty()) {
        EXPECT_TRUE(h->findText(QStringLiteral("Bu ekran henüz hazır değil.")) != nullptr);
    }

    // Collected once and clicked again after the tab and feature changes below, so the test relies
    // on the rail keeping these items alive while its tabs stay the same.
    const auto destinations = visibleNamed(h->root(), QStringLiteral("railDestination"));
    QQuickItem *today = nullptr;
    for (QQuickItem *d : destinations)
        if (d->property("label").toString() == QStringLiteral("Bugün"))
            today = d;
    ASSERT_NE(today, nullptr);
    h->click(today);
    EXPECT_EQ(shell->currentTab(), 1);
    ASSERT_TRUE(h->waitFor(
        [&] { return h->findText(QStringLiteral("Rotan, siparişlerin ve akşam sayımın.")); }));
    EXPECT_TRUE(h->waitFor([&] { return h->findText(QStringLiteral("Rota Günü")) != nullptr; }));
    shot(*h, QStringLiteral("home_wholesale_owner_today_1280x720"));
    // Clicking the card's text is enough to open its route, as the click lands at the text's place
    // inside the card.
    h->click(h->findText(QStringLiteral("Rota Günü")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/orders/route-day"));

    // The money hub of a wholesale manager.
    h->click(destinations.last());
    EXPECT_EQ(shell->currentTab(), 3);
    EXPECT_TRUE(h->waitFor([&] { return h->findText(QStringLiteral("İşletmelerin Cirosu")); }));

    // With the orders group off, the Bugün hub says the area is closed and offers the settings.
    test::awaitTask(features->saveChosen(
        QStringLiteral("b1"), { AppFeaturePreference::credit }, std::nullopt, "manual"));
    // The money tab, index 3, is still selected, so the Bugün tab has to be chosen again before
    // its closed message can be seen.
    h->click(today);
    ASSERT_TRUE(
        h->waitFor([&] { return h->findText(QStringLiteral("Bu alan ana ekranınızda kapalı.")); }));
    h->click(h->findText(QStringLiteral("Özellikleri düzenle")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/settings/home-features"));
}

TEST_F(HomeScreenTest, BackOnAnotherTabReturnsToTheFirstEvenAsTheOnlyPage)
{
    // Makes the home the only page on the stack, so that back() has nothing to pop. openHome()
    // leaves the router alone, so this setting holds.
    Router::instance().resetTo(QStringLiteral("/home"));
    auto h = openHome("retail", TeamRole::owner, 1);
    shell->selectTab(2);
    // False means that no page was left, yet the press was not lost: the shell moved from tab 2 to
    // tab 0. The second back() below also returns false, but finds nothing to change.
    EXPECT_FALSE(Router::instance().back());
    EXPECT_EQ(shell->currentTab(), 0);
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/home"));
    EXPECT_FALSE(Router::instance().back()) << "on the first tab the home stays";
    EXPECT_EQ(Router::instance().depth(), 1);
}

TEST_F(HomeScreenTest, DrawerShowsTheBusinessTheSectionsAndTheAccountTile)
{
    // Without an account the field's screens kept on the server (cash handover, live map) are
    // not offered: they could only answer with read errors.
    auto h = openHome("wholesale", TeamRole::owner, 2);
    // The list behind the drawer holds "Çıkış Yap" even without an account. Hiding that row is
    // left to the view, which is checked further down by looking for its text on screen.
    EXPECT_EQ(drawerRows(),
        (QStringList { "[]Kasa", "Ara", "Fiyat Kontrol", "Ürün Listesi", "Stok Yönetimi",
            "Toptancılar", "Notlar", "[]Ekip", "İşletme Değiştir", "Çıkış Yap" }));
    // openDrawer is a method written in QML, so C++ can reach it only by name.
    QMetaObject::invokeMethod(h->root(), "openDrawer");
    ASSERT_TRUE(h->waitFor([&] { return h->findText(QStringLiteral("Ücretsiz hesap aç")); }));
    h->settle(); // the drawer slides in
    EXPECT_TRUE(h->findText(QStringLiteral("Güneş Market")) != nullptr);
    EXPECT_TRUE(h->findText(QStringLiteral("G")) != nullptr);
    EXPECT_EQ(h->findText(QStringLiteral("SAHA")), nullptr);
    EXPECT_TRUE(h->findText(QStringLiteral("Kayıtlarınızı yedekleyin")) != nullptr);
    EXPECT_EQ(h->findText(QStringLiteral("Çıkış Yap")), nullptr) << "no account is signed in";
    shot(*h, QStringLiteral("home_wholesale_owner_drawer_1280x720"));

    h->click(h->findText(QStringLiteral("Fiyat Kontrol")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/barcode/price-check"));

    // A signed-in user: the account tile signs out (the host runs the guarded sign-out).
    session.authenticated = true;
    session.account = QStringLiteral("ali@example.com");
    // The two fields above are plain members that announce nothing. touch() emits changed(), which
    // makes the shell read them again.
    session.touch();
    // Signing in takes the list from 10 rows to 12: the SAHA section comes in with two, and "Ekip"
    // after it starts an untitled section as before.
    EXPECT_EQ(drawerRows(),
        (QStringList { "[]Kasa", "Ara", "Fiyat Kontrol", "Ürün Listesi", "Stok Yönetimi",
            "Toptancılar", "Notlar", "[SAHA]Kasa Teslimi", "Sahadakiler", "[]Ekip",
            "İşletme Değiştir", "Çıkış Yap" }));
    // The signal is declared in QML and has no C++ member to point to, hence the string form. The
    // spy must exist before the click, since it counts only what is emitted after it is made.
    QSignalSpy signOuts(h->root(), SIGNAL(signOutRequested()));
    QObject *signOutDialogs = h->root()->findChild<QObject *>(QStringLiteral("signOutDialogs"));
    ASSERT_NE(signOutDialogs, nullptr);
    EXPECT_EQ(signOutDialogs->property("item").value<QObject *>(), nullptr)
        << "the sign-out's dialogs are made when a sign-out is asked for";
    QMetaObject::invokeMethod(h->root(), "openDrawer");
    ASSERT_TRUE(h->waitFor([&] { return h->findText(QStringLiteral("Çıkış Yap")) != nullptr; }));
    EXPECT_TRUE(h->findText(QStringLiteral("ali@example.com")) != nullptr);
    EXPECT_EQ(h->findText(QStringLiteral("Ücretsiz hesap aç")), nullptr);
    h->settle();
    QQuickItem *signOut = h->findText(QStringLiteral("Çıkış Yap"));
    h->scrollIntoView(signOut); // the last tile, below the fold at this size
    h->click(signOut);
    EXPECT_EQ(signOuts.count(), 1);
    // Read again because the item was null before the click; the request is what creates it.
    QObject *dialogs = signOutDialogs->property("item").value<QObject *>();
    ASSERT_NE(dialogs, nullptr);
    // The stage comes through the property system as a number, so the enumerator is cast to be
    // compared with it.
    EXPECT_EQ(dialogs->property("flow").value<QObject *>()->property("stage").toInt(),
        int(SignOutFlow::Stage::Confirming))
        << "the first question is asked";
}

TEST_F(HomeScreenTest, ALanguageSwitchAtRunTimeRelabelsTheRailAndTheDrawer)
{
    // Placed before openHome() so the translator is already there when the screen's texts are
    // first evaluated.
    QmlTranslator::install();
    auto h = openHome("retail", TeamRole::owner, 1);
    // Gives this engine's own Tr, the same object the loaded QML uses. The module name and version
    // must match the type's registration, otherwise no instance is found.
    auto *tr = h->engine()->singletonInstance<Tr *>(qmlTypeId("Kalvoren", 1, 0, "Tr"));
    ASSERT_NE(tr, nullptr);
    tr->setLanguage(QStringLiteral("en"));
    // Kept in a variable and checked later: an ASSERT here would leave the test with English still
    // set.
    const bool english = h->waitFor([&] {
        return railLabels(*h) == QStringList { "Dashboard", "Ledger", "Products", "My Money" };
    });
    QMetaObject::invokeMethod(h->root(), "openDrawer");
    const bool drawerEnglish = h->waitFor([&] {
        return h->findText(QStringLiteral("Open a free account")) != nullptr
            && h->findText(QStringLiteral("Price Check")) != nullptr;
    });
    h->settle();
    shot(*h, QStringLiteral("home_owner_retail_drawer_english_1280x720"));
    // Both button texts are copied while English is active; after the switch back they would read
    // Turkish.
    const QString newEntry
        = h->findByObjectName(QStringLiteral("railNewEntryButton"))->property("text").toString();
    const QString cash
        = h->findByObjectName(QStringLiteral("railCashButton"))->property("text").toString();
    tr->setLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(english) << railLabels(*h).join(',').toStdString();
    EXPECT_TRUE(drawerEnglish);
    EXPECT_EQ(newEntry, QStringLiteral("Credit"));
    EXPECT_EQ(cash, QStringLiteral("Till"));
    // The same screen, never reloaded, must find its way back to the Turkish labels.
    EXPECT_TRUE(h->waitFor([&] {
        return railLabels(*h) == QStringList { "Panel", "Defter", "Ürünler", "Param" };
    }));
}

// Compares no images; it only checks that each file can be saved. Three businesses, two sizes and
// the drawer closed or open make 12 files.
TEST_F(HomeScreenTest, Screenshots)
{
    if (shotDir().isEmpty())
        GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
    struct Case
    {
        const char *name;
        const char *mode;
        TeamRole role;
    };
    for (const Case c : { Case { "owner_retail", "retail", TeamRole::owner },
             Case { "owner_wholesale", "wholesale", TeamRole::owner },
             Case { "staff_retail", "retail", TeamRole::staff } })
        for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
            // For 800 by 600 this gives "_800x600", so the files are named like
            // home_owner_retail_800x600.png and home_owner_retail_drawer_800x600.png.
            const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
            // A new home for each size, so the drawer opened for the last picture is not in the
            // next. Two businesses bring the "İşletme Değiştir" row into the drawer.
            auto h = openHome(c.mode, c.role, 2, size);
            h->settle();
            shot(*h, QStringLiteral("home_") + QString::fromUtf8(c.name) + suffix);
            QMetaObject::invokeMethod(h->root(), "openDrawer");
            h->settle();
            shot(*h,
                QStringLiteral("home_") + QString::fromUtf8(c.name) + QStringLiteral("_drawer")
                    + suffix);
        }
}

} // namespace
} // namespace kp
