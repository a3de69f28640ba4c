// The dashboard offscreen over a fixture ledger: what an owner and a staff member see in a
// retail shop and a wholesale business, the sheets behind the receivable card and the
// notifications button, and money in the business's own currency.

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/dashboard_controller.h"
#include "features/home/home_features_provider.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include "database/app_database.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace kp::test {

/// A shop's ledger as the dashboard reads it, and the app's holders over it: the dashboard
/// figures on this ledger, the team standing from a fixed repository, the home features in
/// memory. Customers owe 250 and 1.200,50; one is owed 40; two products are low; three records
/// were written today by u1.
class DashboardWorld
{
public:
    DashboardWorld()
    {
        Preferences::setInstance(prefs);
        StateHolders &holders = StateHolders::instance();
        holders.dispose();
        holders.setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            return new TeamService(repository, [this]() -> BackendClient & { return backend; });
        });
        holders.setFactory(QStringLiteral("HomeFeaturesProvider"), [this](StateHolders &) {
            return new HomeFeaturesProvider(
                prefs.get(), [this]() -> BackendClient & { return backend; }, &analytics);
        });
        holders.setFactory(QStringLiteral("DashboardController"), [this](StateHolders &) {
            DashboardController::Collaborators c = DashboardController::defaultCollaborators();
            c.database = f.ledger.handle();
            c.clock = &f.clock;
            c.taskSources = DashboardTaskSources::defaults(f.ledger.handle());
            c.checklistSources = ChecklistSources::defaults(f.ledger.handle());
            c.staffSources = StaffTodaySources::defaults(f.ledger.handle());
            // Today is the fixture's day, for the staff card as for every other figure.
            c.staffSources.recordCount = [this](QString businessId, QString userId) {
                return countTodayRecords(f.ledger.handle(), businessId, userId, f.clock.now());
            };
            c.preferences = prefs.get();
            c.panelMoney = [] { return false; };
            return new DashboardController(c);
        });

        f.addCustomer("c1", "Ali Veli", 250, QStringLiteral("0532 111 22 33"));
        f.addCustomer("c2", "Ayşe Kaya", 0);
        f.addCustomer("c3", "Çarşı Şekerci", -40);
        f.addCustomer("c4", "Mehmet Bakkal", 1200.5);
        f.addProduct("p1", "Çay 1 kg", 180, 2);
        f.addProduct("p2", "Şeker 5 kg", 210, 0);
        f.addProduct("p3", "Ekmek", 10, 50);
        f.ledger.exec(QStringLiteral("UPDATE products SET min_stock_level = 5"));
        addSale("s1", "credit", 250, QStringLiteral("c1"), -3600);
        addSale("s2", "cash", 50, std::nullopt, -1800);
        addSale("s3", "payment", 100, QStringLiteral("c4"), -600);
    }

    ~DashboardWorld()
    {
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }

    /// The user's standing in b1 and b1's mode, before the screen is made.
    void standAs(TeamRole role, bool wholesale)
    {
        f.session.setWholesale(wholesale);
        f.session.setOwnerOrAdmin(role != TeamRole::staff);
        f.ledger.exec(QStringLiteral("UPDATE businesses SET business_mode = ? WHERE id = 'b1'"),
            { wholesale ? QStringLiteral("wholesale") : QStringLiteral("retail") });
        repository->standings[QStringLiteral("b1")] = Yetkiler { role, false, false };
        test::awaitTask(StateHolders::instance().get<TeamService>().load(QStringLiteral("b1")));
    }

    void addSale(const char *id, const char *type, double amount, std::optional<QString> customer,
        qint64 secondsFromNow)
    {
        const QDateTime at = f.clock.now().addSecs(secondsFromNow);
        f.ledger.sync([=](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(QString::fromLatin1(id), QStringLiteral("u1"),
                    QStringLiteral("b1"), QStringLiteral("N-") + QString::fromLatin1(id),
                    QString::fromLatin1(type), amount, { .customerId = customer, .saleDate = at }));
        });
    }

    ScreenFixture f;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FixedTeamRepository> repository = std::make_shared<FixedTeamRepository>();
    FakeRestBackend backend;
    AnalyticsService analytics;
};

} // namespace kp::test

namespace {

using kp::test::DashboardWorld;

bool shows(QmlHarness &h, const QString &text)
{
    return h.findText(text) != nullptr;
}

bool visibleByName(QmlHarness &h, const char *name)
{
    QQuickItem *item = h.findByObjectName(QString::fromLatin1(name));
    return item && item->isVisible();
}

void collectQuickActions(QQuickItem *item, QStringList &routes)
{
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

bool loadDashboard(QmlHarness &h)
{
    if (!h.load(QStringLiteral("DashboardScreen { anchors.fill: parent }")))
        return false;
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
    EXPECT_TRUE(routes.contains(QStringLiteral("/transactions/quick"))) << routes.join(u' ');
    EXPECT_FALSE(routes.contains(QStringLiteral("/orders/form"))) << routes.join(u' ');
    EXPECT_TRUE(shows(h, "HIZLI İŞLEMLER"));

    EXPECT_FALSE(visibleByName(h, "staffTodayCard"));
    EXPECT_TRUE(shows(h, "ŞİMDİ NE YAPMALIYIM?"));
    EXPECT_TRUE(shows(h, "2 ürün kritik stokta"));
}

TEST(DashboardScreenQml, AWholesaleStaffMemberSeesNoMoneyButTheirDay)
{
    DashboardWorld world;
    world.standAs(TeamRole::staff, true);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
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
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("₺"))) << "no money for staff: " << text;

    const QStringList routes = quickActionRoutes(h);
    EXPECT_TRUE(routes.contains(QStringLiteral("/orders/form"))) << routes.join(u' ');
    EXPECT_FALSE(h.findByObjectName("task_vadesiGecenTahsilat")) << "no overdue task for staff";
}

TEST(DashboardScreenQml, TheReceivableCardOpensTheDebtorsLargestFirstWithTheirShares)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1000));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "₺1.450,50"); }));

    h.click(h.findByObjectName("receivableCard"));
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "Müşteri Borçları"); }));
    EXPECT_TRUE(shows(h, "2 borçlu müşteri"));
    // 1.200,50 of 1.450,50 is 82,8 %: red; 250 is 17,2 %: amber.
    EXPECT_TRUE(shows(h, "82,8%"));
    EXPECT_TRUE(shows(h, "17,2%"));
    EXPECT_TRUE(shows(h, "0532 111 22 33"));
    const QStringList texts = h.visibleTexts();
    EXPECT_LT(texts.indexOf(QStringLiteral("Mehmet Bakkal")),
        texts.lastIndexOf(QStringLiteral("Ali Veli")))
        << "largest balance first";
}

TEST(DashboardScreenQml, TheNotificationsButtonCountsAndItsSheetLeadsToTheLists)
{
    DashboardWorld world;
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1000));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, "notificationBadge"); }));
    QQuickItem *badge = h.findByObjectName("notificationBadge");
    ASSERT_EQ(badge->childItems().size(), 1);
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
    world.f.ledger.exec(QStringLiteral("UPDATE businesses SET currency = 'EUR' WHERE id = 'b1'"));
    world.standAs(TeamRole::owner, false);
    QmlHarness h(QSize(1280, 1600));
    ASSERT_TRUE(loadDashboard(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return shows(h, "1.450,50\u00A0€"); }));
    EXPECT_TRUE(shows(h, "+50,00\u00A0€"));
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("₺"))) << text;
}
