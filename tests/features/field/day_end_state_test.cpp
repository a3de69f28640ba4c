// The day end over a real ledger: the till split into cash and card (a method other than
// "card" is cash), the cash a viewer hands over (only their own), who collected what, what
// staff may see of other members' sales and orders, the deliveries of the chosen day, the
// undelivered goods summed by name and unit, the van's remaining lines and the route's result.

#include "features/field/field_fixture.h"

#include "core/number_format.h"
#include "features/field/day_end_state.h"
#include "features/field/route_repository.h"
#include "features/field/van_stock_repository.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_texts.h"
#include "ui/ledger_screen_session.h"

namespace kp::test {
namespace {

// Expected amounts go through the same formatter as the screen's, so the tests check the figures
// and not the spelling of money.
QString tl(double amount)
{
    return formatMoney(amount, QStringLiteral("TRY"));
}

// Signs in u2 as staff of business b1 over a real ledger. Tests that need a manager or a guest
// change the session, partly before opening the state and partly afterwards, to see whether the
// figures follow.
class DayEndStateTest : public FieldFixture
{
protected:
    DayEndStateTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u2"));
        session.setOwnerOrAdmin(false);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // The state under test is built without arguments and finds the session here, so the
        // instance must be set before open() and cleared before the session member is destroyed.
        LedgerScreenSession::setInstance(&session);
    }
    ~DayEndStateTest() override { LedgerScreenSession::setInstance(nullptr); }

    // The repositories and the team callbacks are set before start(), and the first load is
    // awaited. Changes made to the ledger after this call do not show until the state loads again.
    std::unique_ptr<DayEndState> open(int teamSize = 2)
    {
        auto state = std::make_unique<DayEndState>();
        state->setRepositories(routes, orders, sales, vans);
        state->setTeam({ [teamSize] { return teamSize; },
            [](const QString &user, const QString &self) -> std::optional<QString> {
                if (user == self)
                    return QStringLiteral("Siz");
                if (user == u"u2")
                    return QStringLiteral("Mehmet");
                if (user == u"u3")
                    return QStringLiteral("Ayşe");
                // A user without a name here, such as u4 or u9, stands for somebody who has left
                // the team; the screen puts its own wording in place of the name.
                return std::nullopt;
            } });
        state->start();
        EXPECT_TRUE(eventually([&] { return !state->loading(); }));
        return state;
    }
    /// A sale of the user at the clock's time (a day earlier with yesterday).
    void addSale(const QString &id, const QString &user, const QString &type, double amount,
        const QString &method = QStringLiteral("cash"), bool yesterday = false,
        const QString &status = QStringLiteral("completed"))
    {
        // Sale date and creation time move together, so an old sale looks old whichever of the two
        // is read.
        const QDateTime when = yesterday ? clock.now().addDays(-1) : clock.now();
        run([&](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, user, "b1", "N-" + id, type, amount,
                    { .paymentMethod = method,
                        .saleDate = when,
                        .status = status,
                        .createdAt = when }));
        });
    }
    /// An order of the customer written by the user, with its status, delivery day and time,
    /// its sale and total.
    void addDayOrder(const QString &id, const QString &customer, const QString &user,
        const QString &status, const QVector<Item> &items, const QVariant &deliveryDate,
        const QVariant &deliveredAt = {}, const QVariant &saleId = {}, double total = 100)
    {
        // addOrder only takes the customer and the items, so the columns this screen sorts by are
        // filled in by a second statement. An argument left out is bound as NULL, which means an
        // order without a delivery day, a delivery time or a sale.
        addOrder(id, customer, items);
        exec(QStringLiteral("UPDATE orders SET user_id = ?, status = ?, delivery_date = ?, "
                            "delivered_at = ?, sale_id = ?, total_amount = ? WHERE id = ?"),
            { user, status, deliveryDate, deliveredAt, saleId, total, id });
    }
    // The time as whole seconds since the epoch, the form in which the raw statements of these
    // tests bind their dates.
    qint64 now() const { return clock.now().toSecsSinceEpoch(); }
    qint64 yesterday() const { return clock.now().addDays(-1).toSecsSinceEpoch(); }
    // Each movement belongs to van day 'vd1' of u2, so a test also has to insert that van day for
    // the movements to show. An empty note is stored as NULL.
    void addVanMovement(const QString &id, const QString &product, const QString &type,
        double quantity, const QString &notes = {})
    {
        exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id, "
                            "product_name, unit, quantity, type, notes) VALUES (?, 'u2', 'b1', "
                            "'vd1', ?, 'koli', ?, ?, ?)"),
            { id, product, quantity, type, notes.isEmpty() ? QVariant() : QVariant(notes) });
    }
    // Pulls one column out of the rows as text and keeps the row order, so a comparison checks the
    // sorting together with the values.
    static QStringList field(const QVariantList &rows, const char *key)
    {
        QStringList out;
        for (const QVariant &r : rows)
            out << r.toMap().value(QString::fromLatin1(key)).toString();
        return out;
    }
    // Keeps the order of the list, so the expectations cover the sorting as well as the selection.
    static QStringList orderIds(const QVector<OrderWithItems> &list)
    {
        QStringList out;
        for (const OrderWithItems &o : list)
            out << o.order.id;
        return out;
    }

    LedgerScreenSession session { nullptr };
    // The repositories work on the fixture's one ledger and clock. They are shared pointers
    // because several states opened in one test use the same ones.
    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
    std::shared_ptr<OrderRepository> orders
        = std::make_shared<OrderRepository>(accessor(), clock, ids);
    std::shared_ptr<TransactionRepository> sales
        = std::make_shared<TransactionRepository>(accessor(), clock, ids);
    std::shared_ptr<VanStockRepository> vans
        = std::make_shared<VanStockRepository>(accessor(), clock, ids);
};

// Cash is 300 + 100 paid off + 50 by "havale" = 450, as a method other than "card" counts as cash.
// With 200 by card the till is 650. The 500 on credit is shown beside it and not added.
// Yesterday's 70, the cancelled 80 and the 1000 of u3 are left out.
TEST_F(DayEndStateTest, AStaffMembersTillCountsOnlyTheirOwnSalesAndAnyMethodButCardIsCash)
{
    addSale("s1", "u2", "cash", 300, "cash");
    addSale("s2", "u2", "cash", 200, "card");
    addSale("s3", "u2", "payment", 100, "cash");
    addSale("s4", "u2", "credit", 500, "cash");
    addSale("s5", "u2", "cash", 50, "havale");
    addSale("other", "u3", "cash", 1000, "cash");
    addSale("old", "u2", "cash", 70, "cash", /*yesterday=*/true);
    addSale("void", "u2", "cash", 80, "cash", false, "cancelled");

    auto day = open();
    EXPECT_EQ(day->title(), QStringLiteral("Gün Sonu · Sizin gününüz"));
    // Cash and the cash to hand over agree here because staff see nothing but their own sales; the
    // next test has them differ.
    EXPECT_EQ(day->figures(),
        (DayEndFigures { .cash = 450, .card = 200, .cashToHandOver = 450, .creditWritten = 500 }));
    EXPECT_EQ(day->tillText(), tl(650));
    EXPECT_EQ(day->cashText(), tl(450));
    EXPECT_EQ(day->cardText(), tl(200));
    EXPECT_EQ(day->creditText(), tl(500));
    EXPECT_EQ(day->handoverLabel(), QStringLiteral("Kasayı teslim et · ") + tl(450));
    EXPECT_FALSE(day->showMembers()) << "staff never see the member box";
    EXPECT_TRUE(day->memberRows().isEmpty());
}

// The till covers everyone: 40 + 60 + 300 + 500 + 10 = 910, without the 120 on credit. The
// handover takes just the viewer's own cash, 40, as the 60 was paid by card.
TEST_F(DayEndStateTest, AManagerSeesEveryonesTillButHandsOverOnlyTheirOwnCash)
{
    session.setSignedInUserId(QStringLiteral("u1"));
    session.setOwnerOrAdmin(true);
    addSale("own", "u1", "cash", 40, "cash");
    addSale("ownCard", "u1", "payment", 60, "card");
    addSale("m1", "u2", "cash", 300, "cash");
    addSale("m2", "u2", "credit", 120, "cash");
    addSale("a1", "u3", "payment", 500, "card");
    addSale("gone", "u9", "cash", 10, "cash");
    addSale("other", "u4", "other_kind", 999, "cash");

    auto day = open(3);
    EXPECT_EQ(day->title(), QStringLiteral("Gün Sonu"));
    EXPECT_EQ(day->tillText(), tl(910));
    EXPECT_EQ(day->cashToHandOver(), 40);
    EXPECT_EQ(day->handoverLabel(), QStringLiteral("Kasayı teslim et · ") + tl(40));
    ASSERT_TRUE(day->showMembers());
    const QVariantList rows = day->memberRows();
    // Largest cash + card first; a sale kind that adds nothing still gives its member a row.
    EXPECT_EQ(field(rows, "userId"), (QStringList { "u3", "u2", "u1", "u9", "u4" }));
    EXPECT_EQ(field(rows, "name"),
        (QStringList { "Ayşe", "Mehmet", "Siz", "Ayrılmış kullanıcı", "Ayrılmış kullanıcı" }));
    EXPECT_EQ(field(rows, "total"), (QStringList { tl(500), tl(300), tl(100), tl(10), tl(0) }));
    // The credit part is written only when there is credit, while cash and card are named even at
    // zero.
    EXPECT_EQ(rows[1].toMap().value("detail").toString(),
        QStringLiteral("Nakit %1 · Kredi kartı %2 · Veresiye %3").arg(tl(300), tl(0), tl(120)));
    EXPECT_EQ(rows[0].toMap().value("detail").toString(),
        QStringLiteral("Nakit %1 · Kredi kartı %2").arg(tl(0), tl(500)));

    // The membership becomes staff: the same load now shows only the viewer's own work.
    session.setOwnerOrAdmin(false);
    // Nothing is loaded again after the switch: the figures are worked out from the loaded sales
    // and the current role when they are read. What remains is the viewer's 40 + 60.
    EXPECT_EQ(day->title(), QStringLiteral("Gün Sonu · Sizin gününüz"));
    EXPECT_EQ(day->tillText(), tl(100));
    EXPECT_FALSE(day->showMembers());
}

// The member box needs a team and at least one sale of the day, so either one missing hides it.
// With no cash to hand over, the button leads to the records, and its wording still depends on the
// size of the team.
TEST_F(DayEndStateTest, AnOwnerAloneWithoutSalesHasNoMemberBoxAndOnlyCashRecords)
{
    session.setSignedInUserId(QStringLiteral("u1"));
    session.setOwnerOrAdmin(true);
    auto alone = open(1);
    EXPECT_FALSE(alone->showMembers());
    EXPECT_EQ(alone->handoverLabel(), QStringLiteral("Kasa kayıtları"));
    EXPECT_EQ(alone->tillText(), tl(0));
    EXPECT_FALSE(alone->hasRoute());
    EXPECT_FALSE(alone->vanOpen());
    EXPECT_EQ(alone->undeliveredCount(), 0);

    // A team without any sale of the day shows no member box either.
    auto team = open(2);
    EXPECT_FALSE(team->showMembers());
    EXPECT_EQ(team->handoverLabel(), QStringLiteral("Kasa teslim kayıtları"));
}

// Two or more members make it a handover, one or none a plain record. The amount is named only
// above zero, so -5 gives the same text as 0.
TEST(DayEndHandoverLabel, FollowsTheTeamSizeAndTheAmount)
{
    const struct
    {
        int team;
        double amount;
        QString expected;
    } cases[] = {
        { 2, 400, QStringLiteral("Kasayı teslim et · ") + tl(400) },
        { 5, 0, QStringLiteral("Kasa teslim kayıtları") },
        { 1, 400, QStringLiteral("Kasayı kaydet · ") + tl(400) },
        { 0, 400, QStringLiteral("Kasayı kaydet · ") + tl(400) },
        { 1, 0, QStringLiteral("Kasa kayıtları") },
        { 3, -5, QStringLiteral("Kasa teslim kayıtları") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(handoverButtonLabel(c.team, c.amount, QStringLiteral("TRY")), c.expected)
            << c.team << " " << c.amount;
}

// A delivered order counts on the day of its delivery: "today" was due yesterday and is still
// listed. An open order counts on the day it is due, whether it is ready, a draft or shipped. The
// three open ones come to 300 + 150 + 50 = 500.
TEST_F(DayEndStateTest, OrdersCountByTheirDayAndUndeliveredGoodsAddUpByNameAndUnit)
{
    session.setSignedInUserId(QStringLiteral("u1"));
    session.setOwnerOrAdmin(true);
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Kaya Market"));
    addSale("sale1", "u2", "cash", 250, "cash");
    addDayOrder("today", "c1", "u2", "delivered", {}, yesterday(), now(), "sale1", 250);
    // Delivered yesterday though due today: on neither list of today.
    addDayOrder("late", "c1", "u2", "delivered", {}, now(), yesterday(), {}, 90);
    addDayOrder("due1", "c1", "u2", "ready",
        { { "i1", {}, "Su", 10, "koli" }, { "i2", {}, "Çay", 2, "paket" } }, now(), {}, {}, 300);
    addDayOrder("due2", "c1", "u2", "draft",
        { { "i3", {}, "su", 5, "koli" }, { "i4", {}, "Su", 3, "adet" } }, now(), {}, {}, 150);
    addDayOrder(
        "shipped", "c1", "u2", "shipped", { { "i5", {}, "Çay", 0.5, "paket" } }, now(), {}, {}, 50);
    // The orders that must stay out carry 99 units each, so one of them slipping in would show
    // clearly in the sums below.
    addDayOrder("cancelled", "c1", "u2", "cancelled", { { "i6", {}, "Su", 99, "koli" } }, now());
    addDayOrder("tomorrow", "c1", "u2", "ready", { { "i7", {}, "Su", 99, "koli" } },
        clock.now().addDays(1).toSecsSinceEpoch());
    addDayOrder("undated", "c1", "u2", "ready", { { "i8", {}, "Su", 99, "koli" } }, {});

    auto day = open();
    EXPECT_EQ(orderIds(day->delivered()), QStringList { "today" });
    EXPECT_EQ(day->deliveredCount(), 1);
    EXPECT_EQ(day->deliveredTotalText(), tl(250));
    EXPECT_EQ(orderIds(day->undelivered()), (QStringList { "due1", "due2", "shipped" }));
    EXPECT_EQ(day->undeliveredLine(),
        QStringLiteral("3 sipariş · %1 — bu mallar hâlâ araçta olmalı.").arg(tl(500)));
    // "su" was added last, so the row keeps that spelling; another unit stays apart.
    EXPECT_EQ(field(day->undeliveredRows(), "name"),
        (QStringList { "su (koli)", "Su (adet)", "Çay (paket)" }));
    // Names are matched without regard to case, so "Su" 10 and "su" 5 add up to 15 koli. The 3
    // counted in "adet" keep a row of their own, and 2 + 0.5 packets are written as "2,5".
    EXPECT_EQ(field(day->undeliveredRows(), "quantity"), (QStringList { "15", "3", "2,5" }));
    const QVector<OrderLineTotal> lines = aggregateOrderLines(day->undelivered());
    ASSERT_EQ(lines.size(), 3);
    // The last value, 2, tells that the total was put together from two order lines.
    EXPECT_EQ(lines[0], (OrderLineTotal { "su", "koli", 15, 2 }));
    EXPECT_EQ(lines[2], (OrderLineTotal { "Çay", "paket", 2.5, 2 }));
}

// Two rules are at work. A delivery belongs to the member who wrote its sale, whoever wrote the
// order. An open order belongs to the member its dealer is assigned to, and the order's writer
// counts only when the dealer is assigned to nobody.
TEST_F(DayEndStateTest, StaffSeeDeliveriesOfTheirOwnSalesAndOrdersOfTheirOwnDealers)
{
    addDealer({ .id = "mine", .name = "Benim", .visitDays = std::nullopt, .member = "u2" });
    addDealer({ .id = "theirs", .name = "Onun", .visitDays = std::nullopt, .member = "u3" });
    addDealer({ .id = "free", .name = "Boşta", .visitDays = std::nullopt });
    addDealer({ .id = "passive",
        .name = "Pasif",
        .visitDays = std::nullopt,
        .member = "u3",
        .active = false });
    addSale("own", "u2", "cash", 100);
    addSale("foreign", "u3", "cash", 100);
    // This pair crosses writer and sale: "byMe" was written by u3 but its sale is by u2 and it is
    // listed, while "byThem" is the reverse and is left out, even though its dealer is assigned to
    // u2.
    addDayOrder("byMe", "theirs", "u3", "delivered", {}, {}, now(), "own");
    addDayOrder("byThem", "mine", "u2", "delivered", {}, {}, now(), "foreign");
    // The assignment outranks the writer: "mineByOther" is listed although u3 wrote it, and
    // "theirsByMe" is not although u2 did. For the free dealer the writer decides.
    addDayOrder("mineByOther", "mine", "u3", "ready", {}, now());
    addDayOrder("theirsByMe", "theirs", "u2", "ready", {}, now());
    addDayOrder("freeByMe", "free", "u2", "ready", {}, now());
    addDayOrder("freeByOther", "free", "u3", "ready", {}, now());
    // A dealer outside the active customers counts as assigned to nobody.
    addDayOrder("passiveByMe", "passive", "u2", "ready", {}, now());

    auto day = open();
    EXPECT_EQ(orderIds(day->delivered()), QStringList { "byMe" });
    EXPECT_EQ(
        orderIds(day->undelivered()), (QStringList { "mineByOther", "freeByMe", "passiveByMe" }));

    // Without anybody signed in (and not account-less) staff see nothing at all.
    session.setSignedInUserId({});
    // Read from the same loaded state without a reload, so the viewer is looked up at the time of
    // reading. An empty user id must match no sale, not all of them.
    EXPECT_TRUE(day->sales().isEmpty());
    EXPECT_TRUE(day->delivered().isEmpty());
    EXPECT_TRUE(day->undelivered().isEmpty());
}

// Loads and returns add to the van and sales take from it. Çay is 4 + 1.5 = 5.5, and Su is 10 - 12
// = -2, which stays visible because selling more than was loaded needs attention. Ayran comes to
// zero and disappears.
TEST_F(DayEndStateTest, TheVanShowsLinesThatStillHoldGoodsAndTheCountReloadsTheDay)
{
    auto closed = open();
    EXPECT_FALSE(closed->vanOpen());

    exec(QStringLiteral("INSERT INTO van_days (id, user_id, business_id, opened_at, status) "
                        "VALUES ('vd1', 'u2', 'b1', ?, 'open')"),
        { now() });
    addVanMovement("m1", "Ayran", "load", 10);
    addVanMovement("m2", "Ayran", "sale", 10);
    addVanMovement("m3", "Kola", "load", 10);
    addVanMovement("m4", "Kola", "sale", 10);
    // Leaves Kola 0.0005 away from zero, which is too little to count as goods, so its row has to
    // disappear like an exact zero.
    addVanMovement("m5", "Kola", "adjust", 0.0005, "Sayım farkı (eksi)");
    addVanMovement("m6", "Su", "load", 10);
    addVanMovement("m7", "Su", "sale", 12);
    addVanMovement("m8", "Çay", "load", 4);
    addVanMovement("m9", "Çay", "return", 1.5);

    auto day = open();
    ASSERT_TRUE(day->vanOpen());
    EXPECT_EQ(field(day->vanRows(), "name"), (QStringList { "Çay (koli)", "Su (koli)" }));
    EXPECT_EQ(field(day->vanRows(), "quantity"), (QStringList { "5,5", "-2" }));

    QStringList opened;
    QObject::connect(day.get(), &ScreenStateBase::navigate,
        [&](const QString &route, const QVariant &) { opened << route; });
    day->openVanCount();
    day->openRouteDay();
    EXPECT_EQ(opened, (QStringList { "/orders/van-stock", "/orders/route-day" }));
    // This sale empties the Çay line in the ledger, but the open state still shows it until
    // something makes it load again.
    addVanMovement("m10", "Çay", "sale", 5.5);
    day->routeClosed(QStringLiteral("/orders/route-day"), {});
    // Gives a reload that should not happen the time to finish, so that the unchanged count means
    // something.
    ledger.settle();
    EXPECT_EQ(field(day->vanRows(), "name").size(), 2) << "only the count's return reloads";
    day->routeClosed(QStringLiteral("/orders/van-stock"), true);
    ASSERT_TRUE(eventually([&] { return day->vanRows().size() == 1; }));
    EXPECT_EQ(field(day->vanRows(), "name"), QStringList { "Su (koli)" });
}

// Five dealers are due today, two were visited and one bought nothing. None was skipped, so 5 - 2
// - 1 - 0 = 2 stops stay open. A zero count gives an empty text instead of "0".
TEST_F(DayEndStateTest, TheRouteCountsVisitedNoSaleAndOpenStops)
{
    const QDate today = clock.now().toLocalTime().date();
    // Visit days are stored as text with Qt's day numbers, where Monday is 1 and Sunday 7. Taking
    // the number from the fixture's clock makes the dealers due whatever day that is.
    const QString weekday = QString::number(today.dayOfWeek());
    for (int i = 1; i <= 5; ++i)
        addDealer({ .id = QStringLiteral("d%1").arg(i),
            .visitDays = weekday,
            .routeOrder = i,
            .member = "u2" });
    addVisit("v1", "d1", today, "ordered", "u2");
    addVisit("v2", "d2", today, "ordered", "u2");
    addVisit("v3", "d3", today, "no_sale", "u2");

    auto day = open();
    ASSERT_TRUE(day->hasRoute());
    EXPECT_EQ(*day->routeSummary(), (RouteVisitSummary { 5, 2, 1, 0 }));
    EXPECT_EQ(day->routeLine(), QStringLiteral("5 duraktan 2'ine uğrandı"));
    EXPECT_EQ(day->noSaleText(), QStringLiteral("1 almadı"));
    EXPECT_EQ(day->skippedText(), QString());
    EXPECT_EQ(day->openText(), QStringLiteral("2 durak açık kaldı"));
}

// Dates outside the range are pulled to its nearest end instead of being refused. Changing the day
// loads its sales again, and the handover must then carry the chosen day and that day's cash, 70,
// not today's 30.
TEST_F(DayEndStateTest, APickedDayStaysWithinNinetyDaysAndTheHandoverCarriesItsCash)
{
    addSale("old", "u2", "cash", 70, "cash", /*yesterday=*/true);
    addSale("new", "u2", "cash", 30, "cash");
    auto day = open();
    const QDate today = clock.now().toLocalTime().date();
    EXPECT_EQ(day->day(), today);
    EXPECT_EQ(day->firstPickable(), today.addDays(-90).startOfDay());
    EXPECT_EQ(day->lastPickable(), today.startOfDay());

    day->pickDay(today.addDays(-1).startOfDay());
    ASSERT_TRUE(eventually([&] { return day->cashToHandOver() == 70; }));
    EXPECT_EQ(day->dayText(), formatWeekdayDate(today.addDays(-1)));
    QVariant argument;
    // The argument is stored for the handover route alone, so another navigation could not fill it
    // by mistake.
    QObject::connect(
        day.get(), &ScreenStateBase::navigate, [&](const QString &route, const QVariant &arg) {
            if (route == u"/orders/cash-handover")
                argument = arg;
        });
    day->openHandover();
    EXPECT_EQ(argument.toMap().value("tutar").toDouble(), 70);
    EXPECT_EQ(argument.toMap().value("gun").toDateTime(), today.addDays(-1).startOfDay());

    // The chosen day changes at once, which is why the day is compared here without waiting for
    // the load that follows.
    day->pickDay(today.addDays(30).startOfDay());
    EXPECT_EQ(day->day(), today) << "no day after today";
    day->pickDay(today.addDays(-400).startOfDay());
    EXPECT_EQ(day->day(), today.addDays(-90));
    // An invalid date is what a closed picker hands back; it must not be pulled into the range
    // like a date that is too early or too late.
    day->pickDay(QDateTime());
    EXPECT_EQ(day->day(), today.addDays(-90)) << "a cancelled picker changes nothing";
}

// The four repositories sit on a closed ledger, so their reads fail. The load must still end, with
// the figures at their empty values, and the user keeps a working screen.
TEST_F(DayEndStateTest, AnUnreadableLedgerShowsEmptyBoxesNotAnError)
{
    addSale("s1", "u2", "cash", 300, "cash");
    auto day = std::make_unique<DayEndState>();
    const db::DatabaseHandle closed = closedLedger();
    day->setRepositories(std::make_shared<RouteRepository>(closed, clock, zone, ids),
        std::make_shared<OrderRepository>(closed, clock, ids),
        std::make_shared<TransactionRepository>(closed, clock, ids),
        std::make_shared<VanStockRepository>(closed, clock, ids));
    // The name callback is left empty, which this test can do because there are no sales to name a
    // member for.
    day->setTeam({ [] { return 2; }, {} });
    // Takes the ledger away from the session as well, so the sale added above cannot be reached by
    // that way either.
    session.setDatabase(nullptr);
    day->start();
    ASSERT_TRUE(eventually([&] { return !day->loading(); }));
    EXPECT_EQ(day->tillText(), tl(0));
    EXPECT_FALSE(day->hasRoute());
    EXPECT_FALSE(day->vanOpen());
    EXPECT_EQ(day->deliveredCount(), 0);
    EXPECT_EQ(day->undeliveredCount(), 0);
    // The team size does not come from the ledger, so the label still follows it: two members and
    // no cash.
    EXPECT_EQ(day->handoverLabel(), QStringLiteral("Kasa teslim kayıtları"));
}

// open() itself waits for the loading to end, so a state that returned early without clearing its
// loading flag would fail there. The sale added first proves that the empty day comes from the
// missing business and not from an empty ledger.
TEST_F(DayEndStateTest, WithoutABusinessNothingIsReadAndTheRingEnds)
{
    addSale("s1", "u2", "cash", 300, "cash");
    session.setBusinessId({});
    auto day = open();
    EXPECT_FALSE(day->loading());
    EXPECT_TRUE(day->sales().isEmpty());
    EXPECT_EQ(day->tillText(), tl(0));
}

// Guest mode makes the difference to a session with nobody signed in, which sees nothing. Here the
// viewer's own sales are those stored under kGuestUserId, so the 120 counts as theirs to record,
// worded for a team of one.
TEST_F(DayEndStateTest, TheAccountLessOwnerHandsOverTheCashWrittenWithoutAnAccount)
{
    session.setSignedInUserId({});
    session.setGuestMode(true);
    session.setOwnerOrAdmin(true);
    addSale("g1", QString::fromLatin1(kGuestUserId), "cash", 120, "cash");
    auto day = open(1);
    EXPECT_EQ(day->cashToHandOver(), 120);
    EXPECT_EQ(day->handoverLabel(), QStringLiteral("Kasayı kaydet · ") + tl(120));
}

} // namespace
} // namespace kp::test
