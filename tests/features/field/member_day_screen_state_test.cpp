// The owner's view of one member's day: visited stops out of today's, the next stop, the
// member's open orders (three items named, the rest counted, at most twenty, cancelled and
// delivered ones left out), today's stop outcomes and the position card.

#include "features/field/field_fixture.h"

#include "core/number_format.h"
#include "features/field/member_day_screen_state.h"
#include "features/field/route_repository.h"
#include "ui/ledger_screen_session.h"

namespace kp::test {
namespace {

// Checks what the screen for one member's day shows, built from ledger rows and from a position
// map handed in by the caller. open() gives the holder a reader, the member u2 and an optional
// position, starts it and waits for the load, so rows are written before open() or followed by
// reload(). The viewer is u1 while the orders and most visits belong to u2, and a visit by u3
// tells the member's own count from the state of the stops.
class MemberDayScreenTest : public FieldFixture
{
protected:
    MemberDayScreenTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
    }
    // The session is a member of this fixture, so the pointer to it is cleared before it is
    // destroyed.
    ~MemberDayScreenTest() override { LedgerScreenSession::setInstance(nullptr); }

    std::unique_ptr<MemberDayScreenState> open(const QVariantMap &position = {})
    {
        auto day = std::make_unique<MemberDayScreenState>();
        day->setReader(std::make_shared<MemberDayReader>(accessor(), routes));
        day->setMemberId(QStringLiteral("u2"));
        day->setMemberName(QStringLiteral("Mehmet"));
        day->setPosition(position);
        // Reader, member and position are set before this call, because it begins the load.
        day->start();
        EXPECT_TRUE(eventually([&] { return !day->loading(); }));
        return day;
    }
    /// An open order of u2 for the customer, with n items named "Ürün 1" … "Ürün n".
    void addMemberOrder(const QString &id, const QString &customer, int n,
        const QString &status = QStringLiteral("ready"), const QVariant &delivery = {})
    {
        QVector<Item> items;
        // The quantity equals the item's number, so a text such as "2 koli Ürün 2" shows that name
        // and quantity stay paired. With n = 0 the order has no items.
        for (int i = 1; i <= n; ++i)
            items.append({ id + QString::number(i), {}, QStringLiteral("Ürün %1").arg(i), double(i),
                QStringLiteral("koli") });
        addOrder(id, customer, items);
        // addOrder() takes no member, status, delivery or total, so they are written over the
        // stored row. An invalid `delivery` is bound as NULL, meaning no delivery day, and the
        // total is 100 for each item, so five items make 500.
        exec(QStringLiteral("UPDATE orders SET user_id = 'u2', status = ?, delivery_date = ?, "
                            "total_amount = ? WHERE id = ?"),
            { status, delivery, 100.0 * n, id });
    }
    static QStringList field(const QVariantList &rows, const char *key)
    {
        // Booleans come out as "true" and "false", and a missing key as an empty string, which
        // keeps the positions aligned with the rows.
        QStringList out;
        for (const QVariant &r : rows)
            out << r.toMap().value(QString::fromLatin1(key)).toString();
        return out;
    }

    LedgerScreenSession session { nullptr };
    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(MemberDayScreenTest, AMemberWithoutStopsHasFinishedAnEmptyRoute)
{
    auto day = open();
    EXPECT_EQ(day->stopsText(), QStringLiteral("0/0"));
    // With no stops nothing is left to visit, so 0 of 0 counts as finished and not as pending.
    EXPECT_TRUE(day->routeDone());
    EXPECT_EQ(day->nextTitle(), QStringLiteral("Bugünün rotası tamamlandı"));
    EXPECT_TRUE(day->stops().isEmpty());
    EXPECT_TRUE(day->orders().isEmpty());
    EXPECT_FALSE(day->hasPosition());
    EXPECT_EQ(day->positionTitle(), QStringLiteral("Konum paylaşmıyor"));
    EXPECT_EQ(day->positionSubtitle(),
        QStringLiteral("Kişi kendi telefonundan açmadıkça konum gönderilmez."));
    // Stays invalid unless the signal fires, which makes it the proof that openMap() did not
    // navigate.
    QVariant opened;
    QObject::connect(day.get(), &ScreenStateBase::navigate,
        [&](const QString &route, const QVariant &) { opened = route; });
    day->openMap();
    EXPECT_FALSE(opened.isValid()) << "no map without a position";
}

TEST_F(MemberDayScreenTest, VisitsOfThisMemberCountAndTheFirstUnvisitedStopIsNext)
{
    const QDate today = clock.now().toLocalTime().date();
    // The weekday number, 1 for Monday to 7 for Sunday, puts all five dealers on the route of the
    // clock's day, whatever day that is.
    const QString weekday = QString::number(today.dayOfWeek());
    const char *names[] = { "Akın", "Bora", "Cem", "Deniz", "Ece" };
    for (int i = 0; i < 5; ++i)
        addDealer({ .id = QStringLiteral("d%1").arg(i + 1),
            .name = QString::fromUtf8(names[i]),
            .visitDays = weekday,
            .routeOrder = i + 1 });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), today, QStringLiteral("no_sale"), "u2");
    addVisit(QStringLiteral("v2"), QStringLiteral("d2"), today, QStringLiteral("no_sale"), "u2");
    addVisit(QStringLiteral("v3"), QStringLiteral("d3"), today, QStringLiteral("ordered"), "u3");
    // A note takes the place of the outcome's text. The blank note of v2 counts as none, so that
    // stop still reads "almadı".
    exec(QStringLiteral("UPDATE route_visits SET note = ? WHERE id = 'v1'"), { "Kapalıydı" });
    exec(QStringLiteral("UPDATE route_visits SET note = '   ' WHERE id = 'v2'"));
    run([&](db::SqliteConnection &c) {
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert("p1", "u2", "b1", "ODM-p1", "payment", 250,
                { .saleDate = clock.now(), .createdAt = clock.now() }));
    });

    auto day = open();
    // Only v1 and v2 are u2's own visits, so u3's visit to d3 does not raise the count.
    EXPECT_EQ(day->stopsText(), QStringLiteral("2/5"));
    EXPECT_EQ(day->collectedText(), formatMoney(250, QStringLiteral("TRY")));
    EXPECT_FALSE(day->routeDone());
    // Cem is visited, though by u3, so the next stop is the fourth. The 3 remaining stops are 5
    // minus u2's own 2, not the number of unvisited stops, which is 2.
    EXPECT_EQ(day->nextTitle(), QStringLiteral("Sırada: Deniz"));
    EXPECT_EQ(day->nextSubtitle(), QStringLiteral("Adres kayıtlı değil · 3 durak kaldı"));
    EXPECT_EQ(field(day->stops(), "name"), (QStringList { "Akın", "Bora", "Cem", "Deniz", "Ece" }));
    EXPECT_EQ(
        field(day->stops(), "visited"), (QStringList { "true", "true", "true", "false", "false" }));
    EXPECT_EQ(field(day->stops(), "outcome"),
        (QStringList { "Kapalıydı", "almadı", "sipariş alındı", "", "" }));

    // Once there is an address, it replaces the whole subtitle, including the number of stops
    // left, and loses its outer spaces.
    exec(QStringLiteral("UPDATE customers SET address = '  Atatürk Cd. 5  ' WHERE id = 'd4'"));
    day->reload();
    ASSERT_TRUE(eventually([&] { return day->nextSubtitle() == QStringLiteral("Atatürk Cd. 5"); }))
        << day->nextSubtitle().toStdString();
}

TEST_F(MemberDayScreenTest, OpenOrdersNameThreeItemsAndCountTheRest)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Kaya Market"));
    // The delivery values are small numbers because only their order matters: 100 comes before
    // 200, although this order is added first.
    addMemberOrder(QStringLiteral("five"), QStringLiteral("c1"), 5, "ready", 200);
    addMemberOrder(QStringLiteral("three"), QStringLiteral("c1"), 3, "draft", 100);
    // An order whose dealer row has not arrived (yet) through the sync.
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // The customer "gone" does not exist, so the insert needs enforcement off, and the dealer's
    // name falls back to "Bayi".
    addMemberOrder(QStringLiteral("none"), QStringLiteral("gone"), 0, "shipped");
    // SQLite does not check rows already stored when enforcement comes back on, so the order
    // without a customer remains.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    addMemberOrder(QStringLiteral("done"), QStringLiteral("c1"), 1, "delivered");
    addMemberOrder(QStringLiteral("off"), QStringLiteral("c1"), 1, "cancelled");

    auto day = open();
    // Without a delivery day first, then the earliest delivery.
    EXPECT_EQ(field(day->orders(), "id"), (QStringList { "none", "three", "five" }));
    EXPECT_EQ(
        field(day->orders(), "dealer"), (QStringList { "Bayi", "Kaya Market", "Kaya Market" }));
    // Three items are named in full without a suffix; five give the first three and "+2 kalem", 5
    // minus 3.
    EXPECT_EQ(field(day->orders(), "subtitle"),
        (QStringList { "Kalem yok", "1 koli Ürün 1, 2 koli Ürün 2, 3 koli Ürün 3",
            "1 koli Ürün 1, 2 koli Ürün 2, 3 koli Ürün 3 +2 kalem" }));
    // The last row is "five", the latest delivery, with a total of 5 × 100.
    EXPECT_EQ(field(day->orders(), "total").last(), formatMoney(500, QStringLiteral("TRY")));
}

TEST_F(MemberDayScreenTest, AtMostTwentyOpenOrdersAreListed)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    // One order more than the limit. Deliveries run from 1001 to 1021, so o21 is last in the order
    // and falls off. The number is padded to two digits, giving o01 to o21.
    for (int i = 1; i <= 21; ++i)
        addMemberOrder(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("c1"),
            1, "ready", 1000 + i);
    auto day = open();
    const QStringList ids = field(day->orders(), "id");
    EXPECT_EQ(ids.size(), 20);
    EXPECT_FALSE(ids.contains(QStringLiteral("o21"))) << "the latest delivery is the one left out";
}

TEST_F(MemberDayScreenTest, ALivePositionShowsItsMovementBatteryAndOpensTheMap)
{
    // A speed of 2 is still shown as standing, so a small speed does not count as movement. At 60
    // seconds the position is live.
    auto day = open({ { "userId", "u2" }, { "latitude", 37.87 }, { "longitude", 32.49 },
        { "recordedAt", clock.now().addSecs(-60) }, { "speedKmh", 2.0 }, { "batteryPct", 80 } });
    EXPECT_TRUE(day->hasPosition());
    EXPECT_TRUE(day->positionLive());
    EXPECT_EQ(day->positionTitle(), QStringLiteral("Duruyor"));
    // Only the end is compared, which leaves the wording of the age before it open.
    EXPECT_TRUE(day->positionSubtitle().endsWith(QStringLiteral(" · %80 şarj")))
        << day->positionSubtitle().toStdString();
    QString route;
    QVariantMap argument;
    QObject::connect(
        day.get(), &ScreenStateBase::navigate, [&](const QString &r, const QVariant &a) {
            route = r;
            argument = a.toMap();
        });
    day->openMap();
    EXPECT_EQ(route, QStringLiteral("/orders/route-map"));
    EXPECT_EQ(argument.value("memberId"), QVariant(QStringLiteral("u2")));
    EXPECT_EQ(argument.value("memberName"), QVariant(QStringLiteral("Mehmet")));

    // An hour-old position is no longer live, and the title tells of the lost connection instead
    // of a movement. Speed and battery may be missing from the map.
    auto old = open({ { "latitude", 37.87 }, { "longitude", 32.49 },
        { "recordedAt", clock.now().addSecs(-3600) } });
    EXPECT_FALSE(old->positionLive());
    EXPECT_EQ(old->positionTitle(), QStringLiteral("Bağlantı yok"));
}

} // namespace
} // namespace kp::test
