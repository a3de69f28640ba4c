// The dashboard offscreen over a fixture ledger: what an owner and a staff member see in a
// retail shop and a wholesale business, the sheets behind the receivable card and the
// notifications button, and money in the business's own currency.

#include "core/tr.h"

#include "features/dashboard_screens/dashboard_world.h"
#include "features/home/dashboard_repository.h"
#include "features/home_shell/home_shell_fixture.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

using kp::test::DashboardWorld;

// This looks once, at the moment of the call, so text that arrives after a load has to be awaited
// by calling it inside waitFor. A check that a text is absent means something only after such a
// wait has proved the screen filled.
bool shows(QmlHarness &h, const QString &text)
{
    return h.findText(text) != nullptr;
}

// A missing item and a hidden one both give false. Where an item must not exist at all, the tests
// check the pointer from findByObjectName instead.
bool visibleByName(QmlHarness &h, const char *name)
{
    QQuickItem *item = h.findByObjectName(QString::fromLatin1(name));
    return item && item->isVisible();
}

// Goes depth first, a parent before its children, so the routes come out in the order of the item
// tree. Hidden items are walked too, but nothing below them is listed, because isVisible is false
// for an item whose parent is hidden.
void collectQuickActions(QQuickItem *item, QStringList &routes)
{
    // The prefix is 12 characters long, hence mid(12) below: "quickAction_/orders/form" gives
    // "/orders/form".
    if (item->objectName().startsWith(QLatin1String("quickAction_")) && item->isVisible())
        routes << item->objectName().mid(12);
    for (QQuickItem *child : item->childItems())
        collectQuickActions(child, routes);
}

/// The routes of the quick-action tiles shown.
QStringList quickActionRoutes(QmlHarness &h)
{
    QStringList routes;
    collectQuickActions(h.root(), routes);
    return routes;
}

// Gives false at once when the QML does not load, otherwise the result of the wait. Set the world
// and its standing up before calling this, so that the first read already has the right role and
// mode.
bool loadDashboard(QmlHarness &h)
{
    if (!h.load(QStringLiteral("DashboardScreen { anchors.fill: parent }")))
        return false;
    // Both conditions must hold in the same poll: the figures can be loaded while the tasks are
    // not ready yet, and the tests read both parts.
    return h.waitFor([&] {
        return StateHolders::instance().get<DashboardController>().state()
            == DashboardController::Loaded
            && StateHolders::instance().get<DashboardController>().tasksReady();
    });
}

} // namespace

TEST(DashboardScreenQml, ARetailOwnerSeesTheMoneyTheRecordsAndTheCountersActions)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    // The two debts of the fixture make this total: 1.200,50 + 250,00 = 1.450,50. It is awaited
    // because the controller can be loaded before the items have taken over its values.
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "₺1.450,50"); }));

    EXPECT_TRUE(shows(h, "Kalvoren+"));
    EXPECT_TRUE(shows(h, "Hoş geldin, Bakkal"));
    EXPECT_TRUE(visibleByName(h, "dailySummary"));
    EXPECT_TRUE(shows(h, "GÜNLÜK ÖZET"));
    EXPECT_TRUE(shows(h, "Toplam Alacak"));
    EXPECT_TRUE(shows(h, "Müşteri borçlarını görmek için dokunun"));
    EXPECT_TRUE(visibleByName(h, "collectedTile"));
    EXPECT_TRUE(shows(h, "Bugün Tahsil"));
    EXPECT_TRUE(shows(h, "Düşük Stok"));

    // Today's figures: three records, the cash part and the credit part.
    QQuickItem *today = h.findByObjectName("todaySummaryText");
    ASSERT_NE(today, nullptr);
    EXPECT_TRUE(today->isVisible());
    EXPECT_FALSE(today->property("text").toString().isEmpty());
    // Only the credit part is compared, so the rest of the sentence may change its wording; the
    // whole text is printed on failure. The same 250,00 appears below as a record without a sign.
    EXPECT_TRUE(today->property("text").toString().contains(QStringLiteral("veresiye ₺250,00")))
        << today->property("text").toString();

    // The newest records: an unknown customer, "+" on money that came in, none on a credit.
    EXPECT_TRUE(visibleByName(h, "recentRecords"));
    EXPECT_TRUE(shows(h, "SON İŞLEMLER"));
    EXPECT_TRUE(shows(h, "Tümünü Gör"));
    EXPECT_TRUE(shows(h, "Ali Veli"));
    EXPECT_TRUE(shows(h, "Bilinmeyen Müşteri"));
    EXPECT_TRUE(shows(h, "+₺50,00"));
    EXPECT_TRUE(shows(h, "+₺100,00"));
    EXPECT_TRUE(shows(h, "₺250,00"));

    // The counter's quick actions: one click to the quick entry (credit and payment), no
    // order round.
    const QStringList routes = quickActionRoutes(h);
    // The opposite pair is expected in a wholesale business, where the order form is offered. The
    // joined routes are printed so that a failure shows what was offered.
    EXPECT_TRUE(routes.contains(QStringLiteral("/transactions/quick"))) << routes.join(u' ');
    EXPECT_FALSE(routes.contains(QStringLiteral("/orders/form"))) << routes.join(u' ');
    EXPECT_TRUE(shows(h, "HIZLI İŞLEMLER"));

    EXPECT_FALSE(visibleByName(h, "staffTodayCard"));
    EXPECT_TRUE(shows(h, "ŞİMDİ NE YAPMALIYIM?"));
    // Both products of the fixture are low. The test with many products builds on this number.
    EXPECT_TRUE(shows(h, "2 ürün kritik stokta"));
}

TEST(DashboardScreenQml, AWholesaleStaffMemberSeesNoMoneyButTheirDay)
{
    DashboardWorld world;
    world.standAs(TeamRole::staff, true);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    // loadDashboard does not wait for the staff card, so it is awaited here. The checks for absent
    // money below then run on a screen that has its staff content.
    ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, "staffTodayCard"); }));

    EXPECT_TRUE(shows(h, "BUGÜN"));
    EXPECT_TRUE(shows(h, "3 kayıt girdin"));
    EXPECT_FALSE(visibleByName(h, "dailySummary"));
    EXPECT_FALSE(visibleByName(h, "recentRecords"));
    EXPECT_FALSE(visibleByName(h, "collectedTile"));
    EXPECT_TRUE(visibleByName(h, "lowStockTile"));
    EXPECT_FALSE(shows(h, "₺1.450,50"));
    EXPECT_FALSE(shows(h, "GÜNLÜK ÖZET"));
    EXPECT_FALSE(shows(h, "SON İŞLEMLER"));
    // This goes through every visible text, so an amount in lira that turns up in some other tile
    // or row fails as well, not just the known total.
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("₺"))) << "no money for staff: " << text;

    const QStringList routes = quickActionRoutes(h);
    EXPECT_TRUE(routes.contains(QStringLiteral("/orders/form"))) << routes.join(u' ');
    // The pointer itself has to be null: a task that is made but hidden would fail here.
    EXPECT_FALSE(h.findByObjectName("task_vadesiGecenTahsilat")) << "no overdue task for staff";
}

TEST(DashboardScreenQml, TheReceivableCardOpensTheDebtorsLargestFirstWithTheirShares)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1000));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "₺1.450,50"); }));

    // The card is clicked only after the total has appeared, so the sheet opens over loaded
    // figures.
    h.click(h.findByObjectName("dashboardReceivableCard"));
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "Müşteri Borçları"); }));
    EXPECT_TRUE(shows(h, "2 borçlu müşteri"));
    // 1.200,50 of 1.450,50 is 82,8 %: red; 250 is 17,2 %: amber.
    EXPECT_TRUE(shows(h, "%82,8"));
    EXPECT_TRUE(shows(h, "%17,2"));
    EXPECT_TRUE(shows(h, "0532 111 22 33"));
    // Ali Veli also stands among the newest records of the dashboard, so his last occurrence is
    // taken as the one in the sheet; his first could be the record behind it.
    const QStringList texts = h.visibleTexts();
    EXPECT_LT(texts.indexOf(QStringLiteral("Mehmet Bakkal")),
        texts.lastIndexOf(QStringLiteral("Ali Veli")))
        << "largest balance first";
}

TEST(DashboardScreenQml, TheDebtorsSheetBuildsNothingWhileClosedAndPagesItsRowsWhenScrolled)
{
    // A wholesale ledger has tens of thousands of debtors: a closed sheet holds no rows, an open
    // one holds the rows in view and reads the next page when scrolled to its end.
    DashboardWorld world;
    // These 300 join the two debtors of the fixture, which makes the 302 expected below. The
    // number must stay large enough to fill two whole pages, or the second count could not be
    // reached.
    for (int i = 0; i < 300; ++i)
        world.f.addCustomer(
            QStringLiteral("d%1").arg(i), QStringLiteral("Borçlu %1").arg(i), 1000 + i);
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1000));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    EXPECT_EQ(h.root()->findChild<QObject *>(QStringLiteral("debtorsSheet")), nullptr)
        << "a sheet never opened is not made";

    h.click(h.findByObjectName("dashboardReceivableCard"));
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "Müşteri Borçları"); }));
    QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("debtorsSheet"));
    ASSERT_TRUE(sheet);
    auto *list = sheet->findChild<QQuickItem *>(QStringLiteral("debtorList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(shows(h, "302 borçlu müşteri"));
    // The count is the number of rows the list has read, not the number of debtors: the heading
    // already says 302 while just one page is here.
    ASSERT_TRUE(h.waitFor([&] { return list->property("count").toInt() == kDebtorPageSize; }));
    // A ListView keeps its delegates as children of its content item, so their number shows how
    // many rows were really built.
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    EXPECT_LT(content->childItems().size(), kDebtorPageSize)
        << "delegates only for the rows in view";

    // The view is moved by the list's own QML method, called by name. Reaching the end makes the
    // list read on, so the count goes from one page to two.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(h.waitFor([&] { return list->property("count").toInt() == 2 * kDebtorPageSize; }));

    // Closing empties the list but keeps the sheet and the list themselves, which is why the same
    // pointer can still be read afterwards.
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(h.waitFor([&] { return list->property("count").toInt() == 0; }))
        << "closing the sheet lets its rows go";
}

TEST(DashboardScreenQml, TheNotificationsButtonCountsAndItsSheetLeadsToTheLists)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1000));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, "notificationBadge"); }));
    QQuickItem *badge = h.findByObjectName("notificationBadge");
    // This guards the index on the next line and pins the number as the only item inside the
    // badge.
    ASSERT_EQ(badge->childItems().size(), 1);
    // The badge counts kinds of notice, not entries: two low products and two debtors give 2, not
    // 4.
    EXPECT_EQ(badge->childItems()[0]->property("text").toString(), QStringLiteral("2"))
        << "one for low stock, one for debtors";
    QQuickItem *bell = h.findByObjectName("notificationsButton");

    h.click(bell);
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "Bildirimler"); }));
    EXPECT_TRUE(shows(h, "2 ürünün stoğu azaldı"));
    EXPECT_TRUE(shows(h, "2 müşterinin borcu var"));
    EXPECT_FALSE(shows(h, "Henüz yeni bildiriminiz yok."));
}

TEST(DashboardScreenQml, MoneyIsShownInTheBusinessesCurrency)
{
    DashboardWorld world;
    // The currency is written straight into the ledger before the screen loads, so the first read
    // already finds euros. The WHERE names the fixture's business.
    world.f.ledger.exec(QStringLiteral("UPDATE businesses SET currency = 'EUR' WHERE id = 'b1'"));
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    // The sign follows the amount after a non-breaking space, so an ordinary space here would not
    // match. The separators stay Turkish, since only the currency has changed.
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "1.450,50\u00A0€"); }));
    EXPECT_TRUE(shows(h, "+50,00\u00A0€"));
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("₺"))) << text;
}

TEST(DashboardScreenQml, ALanguageSwitchChangesTheTextsWithoutARestart)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "Hoş geldin, Bakkal"); }));
    // The Turkish heading must be there first, or its absence after the switch would prove
    // nothing.
    ASSERT_TRUE(shows(h, "GÜNLÜK ÖZET"));

    // The singleton is fetched from this harness's engine, because the loaded screen reads its
    // texts through that instance. A Tr made by hand would not be the one the screen is bound to.
    Tr *tr = h.engine()->singletonInstance<Tr *>(qmlTypeId("Kalvoren", 1, 0, "Tr"));
    ASSERT_NE(tr, nullptr);
    tr->setLanguage(QStringLiteral("en"));
    h.settle();
    EXPECT_TRUE(shows(h, "Welcome, Bakkal"));
    EXPECT_TRUE(shows(h, "DAILY SUMMARY"));
    EXPECT_TRUE(shows(h, "Total Receivable"));
    EXPECT_TRUE(shows(h, "RECENT ENTRIES"));
    EXPECT_TRUE(shows(h, "Unknown customer"));
    // The separators swap places, from 1.450,50 to 1,450.50. The lira sign stays, because the
    // language does not change the currency of the business.
    EXPECT_TRUE(shows(h, "₺1,450.50")) << "amounts are written the English way";
    EXPECT_TRUE(shows(h, "+₺50.00"));
    EXPECT_FALSE(shows(h, "GÜNLÜK ÖZET"));
    EXPECT_FALSE(shows(h, "Hoş geldin, Bakkal"));
    // The other tests of this file compare Turkish texts, so the language is put back.
    tr->setLanguage(QStringLiteral("tr"));
}

namespace {

/// The dashboard as the home shell's "Panel" tab.
class DashboardInHomeShell : public kp::test::HomeShellFixture
{
};

} // namespace

TEST_F(DashboardInHomeShell, ThePanelTabIsTheDashboardAndItsMenuButtonOpensTheSideMenu)
{
    resetWorld();
    // The standing is stored before the business is set, so that it is already there when the
    // business becomes current.
    teamRepository->standings.insert(
        QStringLiteral("b1"), Yetkiler { TeamRole::owner, false, false });
    session.setBusiness(business("b1", "u1", "retail"), 1);
    QmlHarness h(QSize(1280, 720));
    // The QML below names testShell, so the property has to exist before the load.
    h.setContextProperty(QStringLiteral("testShell"), shell.get());
    ASSERT_TRUE(h.load(QStringLiteral("HomeScreen { anchors.fill: parent; shell: testShell }")))
        << h.errors().toStdString();
    runFrames();
    ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, "dashboardScreen"); }));
    EXPECT_EQ(h.root()->findChild<QObject *>(QStringLiteral("homeDrawer")), nullptr)
        << "the side menu is made on its first opening";
    h.click(h.findByObjectName(QStringLiteral("dashboardMenuButton")));
    // The menu must exist as soon as the click returns; only its becoming visible is awaited.
    QObject *drawer = h.root()->findChild<QObject *>(QStringLiteral("homeDrawer"));
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(h.waitFor([&] { return drawer->property("visible").toBool(); }));
    // The holders are one shared instance that outlives this test, so what was put there is
    // cleared for the next one.
    StateHolders::instance().reset();
}

TEST(DashboardScreenQml, ManyLowStockProductsShowTenInTheTileAndTheSheetButAllInTheTask)
{
    DashboardWorld world;
    for (int i = 0; i < 10; ++i)
        world.f.addProduct(QStringLiteral("low%1").arg(i), QStringLiteral("Ürün %1").arg(i), 5, 0);
    // There is no WHERE, so the two products of the fixture get the same limit as the ten new ones
    // and all 12 count as low.
    world.f.ledger.exec(QStringLiteral("UPDATE products SET min_stock_level = 5"));
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "12 ürün kritik stokta"); }));
    QQuickItem *tile = h.findByObjectName(QStringLiteral("lowStockTile"));
    ASSERT_NE(tile, nullptr);
    // The tile and the sheet count a list cut at ten rows, while the task above counts all 12.
    // Whoever changes the limit has to change both expectations of 10.
    EXPECT_EQ(tile->property("value").toString(), QStringLiteral("10"));
    h.click(h.findByObjectName(QStringLiteral("notificationsButton")));
    EXPECT_TRUE(h.waitFor([&] { return shows(h, "10 ürünün stoğu azaldı"); }));
}
