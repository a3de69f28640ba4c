// The day end in the app's router view, as a field member opens it from the van day: the route
// with stops left open, the till split into cash and card, the handover button with the cash,
// the day's work, the van's remaining goods and the undelivered goods (one with a very long
// name). The count button leads to the van day and the picker opens on the chosen day.
// Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"

#include "core/number_format.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/field/route_repository.h"
#include "features/field/van_stock_repository.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "shell/routes/router.h"
#include "support/await_task.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

namespace kp::test {
namespace {

// Fills the local database with one day of work and checks the figures the day end page makes of
// it, first as field member u2 and then as owner u1. Sales, van movements, visits and orders are
// written as rows, and the page is opened by its route with three repositories installed as shared
// instances. The expected texts are sums over those rows, so changing a row means reworking the
// figures below it. Each test goes through two window sizes with a new harness over the same rows,
// and returns the shared router to /home after each pass.
class DayEndWindow : public FieldWindowFixture
{
protected:
    // The signed-in user is u2, without owner or admin rights; the helpers below write their rows
    // for that same user. The owner's test changes this through the session after SetUp.
    DayEndWindow() { roles = { QStringLiteral("u2"), true, false }; }
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        OrderRepository::setInstance(orders);
        TransactionRepository::setInstance(sales);
        VanStockRepository::setInstance(vans);
    }
    void TearDown() override
    {
        // Taken out in the reverse of the order they were installed, and before the base class
        // tears down.
        VanStockRepository::setInstance(nullptr);
        TransactionRepository::setInstance(nullptr);
        OrderRepository::setInstance(nullptr);
        FieldWindowFixture::TearDown();
    }
    /// Scrolls to the item and clicks it until the router shows the route: under load the page
    /// may still be laying out when it is first scrolled to (the route check keeps a click that
    /// worked from being repeated).
    static bool clickUntilRoute(QmlHarness &h, QQuickItem *item, const QString &route)
    {
        // The route is checked before every click, so an item whose click has worked is not
        // clicked again, and none is clicked if the route is already showing. At most three tries
        // are made, each waiting up to 3000 ms.
        for (int attempt = 0; attempt < 3 && Router::instance().currentName() != route; ++attempt) {
            h.settle(); // the page's layout has ended: the item stands where it will be clicked
            h.scrollIntoView(item);
            h.settle();
            h.click(item);
            h.waitFor([&] { return Router::instance().currentName() == route; }, 3000);
        }
        // The router is asked once more because the result of waitFor is not kept; false means the
        // third try did not get there either.
        return Router::instance().currentName() == route;
    }
    // Type and payment method are separate: a sale of type "cash" may be paid by "card". The sale
    // is dated now, which puts it on the day the page opens with.
    void addSale(const QString &id, const QString &type, double amount, const QString &method)
    {
        run([&](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, "u2", "b1", "N-" + id, type, amount,
                    { .paymentMethod = method,
                        .saleDate = clock.now(),
                        .createdAt = clock.now() }));
        });
    }
    // Quantities are passed as positive numbers and the type gives the direction, so a "sale" of
    // 10 takes 10 off the load. The movements hang on van day vd1, which the test inserts before
    // them.
    void addVanMovement(
        const QString &id, const QString &product, const QString &type, double quantity)
    {
        exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id, "
                            "product_name, unit, quantity, type) VALUES (?, 'u2', 'b1', 'vd1', ?, "
                            "'koli', ?, ?)"),
            { id, product, quantity, type });
    }

    // These initializers run while the fixture is being constructed, before SetUp, so accessor(),
    // clock and ids must be usable as soon as the base class is constructed.
    std::shared_ptr<OrderRepository> orders
        = std::make_shared<OrderRepository>(accessor(), clock, ids);
    std::shared_ptr<TransactionRepository> sales
        = std::make_shared<TransactionRepository>(accessor(), clock, ids);
    std::shared_ptr<VanStockRepository> vans
        = std::make_shared<VanStockRepository>(accessor(), clock, ids);
};

TEST_F(DayEndWindow, AMemberClosesTheDay)
{
    const QDate today = clock.now().toLocalTime().date();
    // Qt numbers the days from 1 for Monday to 7 for Sunday. Giving the dealers today's number as
    // their visit day puts all five on today's route, whenever the test runs.
    const QString weekday = QString::number(today.dayOfWeek());
    const char *names[] = { "Akın Market", "Bora Büfe", "Cem Bakkal", "Deniz Gıda", "Ece Market" };
    for (int i = 0; i < 5; ++i)
        addDealer({ .id = QStringLiteral("d%1").arg(i + 1),
            .name = QString::fromUtf8(names[i]),
            .visitDays = weekday,
            .routeOrder = i + 1,
            .member = "u2" });
    // Of five stops two ordered, one bought nothing, and d4 and d5 have no visit: 2 + 1 + 2 = 5.
    // The no_sale stop is shown on its own as "1 almadı" and is not part of the 2 in the headline.
    addVisit("v1", "d1", today, "ordered", "u2");
    addVisit("v2", "d2", today, "ordered", "u2");
    addVisit("v3", "d3", today, "no_sale", "u2");
    // The till comes to 300 + 200 + 100 = 600, of which 300 + 100 = 400 is cash and 200 card. The
    // credit sale of 500 stays out of both sums although its payment method says cash, since
    // nothing was collected for it.
    addSale("s1", "cash", 300, "cash");
    addSale("s2", "cash", 200, "card");
    addSale("s3", "payment", 100, "cash");
    addSale("s4", "credit", 500, "cash");
    exec(QStringLiteral("INSERT INTO van_days (id, user_id, business_id, opened_at, status) "
                        "VALUES ('vd1', 'u2', 'b1', ?, 'open')"),
        { clock.now().toSecsSinceEpoch() });
    // Ayran leaves 24 - 10 = 14 in the van. Su is sold beyond its load, 10 - 12 = -2, and must
    // still be listed and not dropped for having nothing left.
    addVanMovement("m1", "Ayran 200 ml", "load", 24);
    addVanMovement("m2", "Ayran 200 ml", "sale", 10);
    addVanMovement("m3", "Su 0,5 L", "load", 10);
    addVanMovement("m4", "Su 0,5 L", "sale", 12);
    // The same oil is spelled in two letter cases across the two orders, and the page is checked
    // for the spelling of the second. The long name tests the layout, and 2.5 tests that a
    // fraction is shown with a decimal comma.
    addOrder("o1", "d4",
        { { "i1", {}, "Ayçiçek Yağı 5 L", 4, "koli" },
            { "i2", {}, "Çamlıca Doğal Kaynak Suyu 19 Litre Damacana Cam Şişe Depozitolu", 2.5,
                "adet" } });
    addOrder("o2", "d5", { { "i3", {}, "ayçiçek yağı 5 l", 3, "koli" } });
    // The orders are moved to u2 and given today as delivery date, which makes them this member's
    // undelivered goods of the day.
    exec(QStringLiteral("UPDATE orders SET user_id = 'u2', delivery_date = ?, total_amount = 1200 "
                        "WHERE id IN ('o1', 'o2')"),
        { clock.now().toSecsSinceEpoch() });

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        // The van day goes onto the router first, so the day end lies on top of it as when a
        // member opens it from there.
        Router::instance().push(QStringLiteral("/orders/van-stock"));
        Router::instance().push(QStringLiteral("/orders/day-end"));
        // Waiting for the route line shows that the day's figures have loaded; the texts after it
        // are then looked up without waiting.
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(QStringLiteral("5 duraktan 2'ine uğrandı")) != nullptr;
        })) << h.errors().toStdString();
        EXPECT_NE(h.findText(QStringLiteral("Gün Sonu · Sizin gününüz")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1 almadı")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("⚠ 2 durak açık kaldı")), nullptr);
        EXPECT_NE(h.findText(formatMoney(600, QStringLiteral("TRY"))), nullptr);
        // The handover button carries the cash part alone, 400, and not the 600 of the whole till.
        EXPECT_NE(
            h.findText(QStringLiteral("Kasayı kaydet · ") + formatMoney(400, "TRY")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("14")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Su 0,5 L (koli)")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Teslim edilmeyenler")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("ayçiçek yağı 5 l (koli)")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("2,5")), nullptr);
        // The members' section exists in the page for a field member too, but stays hidden.
        EXPECT_EQ(h.findByObjectName(QStringLiteral("dayEndMembers"))->isVisible(), false);
        shoot(h, "day_end", size);
        h.scrollIntoView(h.findByObjectName(QStringLiteral("dayEndUndelivered")));
        shoot(h, "day_end_bottom", size);

        QQuickItem *count = h.findByObjectName(QStringLiteral("dayEndVanCount"));
        ASSERT_NE(count, nullptr);
        ASSERT_TRUE(clickUntilRoute(h, count, QStringLiteral("/orders/van-stock")))
            << Router::instance().currentName().toStdString() << " "
            << SnackBars::instance().message().toStdString() << " " << count->isVisible() << " "
            << count->mapToScene(QPointF(count->width() / 2, count->height() / 2)).y();
        // Going back must land on the day end again, so the count button has to open the van day
        // on top of it and not replace it.
        Router::instance().back();
        ASSERT_TRUE(h.waitFor(
            [&] { return Router::instance().currentName() == QStringLiteral("/orders/day-end"); }));

        QQuickItem *pick = h.findByObjectName(QStringLiteral("dayEndPickDay"));
        ASSERT_NE(pick, nullptr);
        // The grid is looked up afresh each time, as it may not exist until the picker has been
        // opened.
        const auto pickerShown = [&] {
            QQuickItem *grid = h.findByObjectName(QStringLiteral("monthGrid"));
            return grid && grid->isVisible();
        };
        // Another click follows only while the picker is not showing, so one that did open is left
        // alone for the check and the picture.
        for (int attempt = 0; attempt < 3 && !pickerShown(); ++attempt) {
            h.settle();
            h.click(pick);
            h.waitFor(pickerShown, 3000);
        }
        EXPECT_TRUE(pickerShown()) << "the picker opens" << h.errors().toStdString();
        shoot(h, "day_end_picker", size);
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

TEST_F(DayEndWindow, TheOwnerSeesWhoCollectedWhat)
{
    // Replaces the member given in the constructor: from here on the page is seen by u1 with owner
    // rights.
    session.setSignedInUserId(QStringLiteral("u1"));
    session.setOwnerOrAdmin(true);
    auto repository = std::make_shared<FixedTeamRepository>();
    // u1's standing and the three members are fixed for b1. u8, who has a sale below, is left out
    // on purpose of the list, to stand for someone who is no longer in the team.
    repository->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::owner });
    repository->members.insert(QStringLiteral("b1"),
        { TeamMember { "u1", TeamRole::owner, true, true, QStringLiteral("Hasan Demir") },
            TeamMember { "u2", TeamRole::staff, false, false,
                QStringLiteral("Mehmet Yılmaz Karadenizli Uzun Soyadlı Saha Personeli") },
            TeamMember { "u3", TeamRole::staff, false, false, QStringLiteral("Ayşe Kaya") } });
    FakeRestBackend backend;
    backend.signIn(QStringLiteral("u1"));
    // The factory is set before the service is asked for below, so the one the page shares is
    // built on this repository and the fake backend.
    StateHolders::instance().setFactory(
        QStringLiteral("TeamService"), [repository, &backend](StateHolders &) {
            return new TeamService(repository, [&backend]() -> BackendClient & { return backend; });
        });
    awaitTask(StateHolders::instance().get<TeamService>().load(QStringLiteral("b1")));
    // The team is loaded and counted before the page opens; without the names, members' sales
    // could not be told from those of a user who has left.
    ASSERT_EQ(StateHolders::instance().get<TeamService>().members().size(), 3);
    run([&](db::SqliteConnection &c) {
        // No payment method is given here, and the 150 still counts as cash on the handover
        // button.
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(
                "own", "u1", "b1", "N-own", "cash", 150, { .saleDate = clock.now() }));
        // u2 has 820 in cash and a credit sale of 450, u3 a card payment of 300, and u8 40 in
        // cash.
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(
                "m1", "u2", "b1", "N-m1", "cash", 820, { .saleDate = clock.now() }));
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert("m2", "u3", "b1", "N-m2", "payment", 300,
                { .paymentMethod = QStringLiteral("card"), .saleDate = clock.now() }));
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(
                "m3", "u2", "b1", "N-m3", "credit", 450, { .saleDate = clock.now() }));
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(
                "m4", "u8", "b1", "N-m4", "cash", 40, { .saleDate = clock.now() }));
    });

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        Router::instance().push(QStringLiteral("/orders/day-end"));
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(QStringLiteral("KİM NE TOPLADI")) != nullptr;
        })) << h.errors().toStdString();
        EXPECT_NE(h.findText(QStringLiteral("Gün Sonu")), nullptr);
        EXPECT_NE(
            h.findText(QStringLiteral("Mehmet Yılmaz Karadenizli Uzun Soyadlı Saha Personeli")),
            nullptr);
        // u8 matches none of the three members, so the 40 is listed under this general label and
        // not lost.
        EXPECT_NE(h.findText(QStringLiteral("Ayrılmış kullanıcı")), nullptr);
        // The button holds the owner's own cash, 150, and not the team's 150 + 820 + 40 = 1010.
        EXPECT_NE(
            h.findText(QStringLiteral("Kasayı teslim et · ") + formatMoney(150, "TRY")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Teslim edilmeyen yok")), nullptr);
        // This test adds no van day and no dealers, so both sections are hidden; with no orders
        // either, the undelivered part says there are none.
        EXPECT_FALSE(h.findByObjectName(QStringLiteral("dayEndVan"))->isVisible());
        EXPECT_FALSE(h.findByObjectName(QStringLiteral("dayEndRoute"))->isVisible());
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        shoot(h, "day_end_owner", size);
        QQuickItem *members = h.findByObjectName(QStringLiteral("dayEndMembers"));
        h.scrollIntoView(members);
        shoot(h, "day_end_owner_members", size);
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

} // namespace
} // namespace kp::test
