// The route day's ways out of a stop and its order by hand, the home's card of today's route,
// and the team's names for "Sorumlusu: {0}".

#include "features/field/field_fixture.h"

#include "features/field/route_day_state.h"
#include "features/field/route_planning_state.h"
#include "features/field/route_today_card.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

namespace kp::test {
namespace {

// Drives the route-day and today-card states against a ledger database and checks the rows,
// navigation signals and stored values that come out. The fixture registers one wholesale session
// as the global instance, where the states find it, and hands them one shared repository. Loading
// finishes later, so tests poll with eventually() before they read loaded data, while navigation
// is checked straight after the call. Tests that open the day rely on the three Thursday dealers
// a, b and c, in that order.
class RouteStopActionsTest : public FieldFixture
{
protected:
    RouteStopActionsTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        // The snack bar is a singleton that outlives a test, so a message left by an earlier one
        // has to go before a test reads it.
        SnackBars::instance().dismiss();
        // The fixed clock stands on a Thursday (weekday 4).
        addDealer({ .id = "a", .name = "Akın", .visitDays = "4", .routeOrder = 1 });
        addDealer({ .id = "b", .name = "Bora", .visitDays = "4", .routeOrder = 2 });
        addDealer({ .id = "c", .name = "Cem", .visitDays = "4", .routeOrder = 3 });
        // The spaces around the address are there on purpose: the contact line must come out
        // trimmed. The balance of 250 is a debt, shown as "Borç ₺250,00".
        exec(QStringLiteral("UPDATE customers SET address = '  Bağdat Cd. 12 ', phone = '0532 123 "
                            "45 67', balance = 250 WHERE id = 'b'"));
        // Cem covers the other side: five digits are too few to show a part of the phone, and a
        // balance below zero is not a debt.
        exec(QStringLiteral("UPDATE customers SET phone = '12345', balance = -40 WHERE id = 'c'"));
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // session still exists.
    ~RouteStopActionsTest() override { LedgerScreenSession::setInstance(nullptr); }

    // Waits until loading has ended and the three dealers are in. The check does not stop the
    // test, so after a timeout the day is still returned, perhaps with fewer rows.
    std::unique_ptr<RouteDayState> openDay()
    {
        auto day = std::make_unique<RouteDayState>();
        day->setRepository(repository);
        day->start();
        EXPECT_TRUE(eventually([&] { return !day->loading() && day->total() == 3; }));
        return day;
    }
    // A missing id records a failure and gives an empty map. Inside eventually() that failure
    // stays even if a later poll finds the row, so poll only for rows that remain present during a
    // reload.
    static QVariantMap rowOf(const RouteDayState &day, const QString &id)
    {
        for (const QVariant &row : day.rows())
            if (row.toMap().value("id") == id)
                return row.toMap();
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    static QStringList order(const RouteDayState &day)
    {
        QStringList out;
        for (const QVariant &row : day.rows())
            out << row.toMap().value("id").toString();
        return out;
    }

    LedgerScreenSession session { nullptr };
    // Shared because a state is handed the same repository through setRepository(). The clock,
    // zone and ids come from the base fixture, which is built before this member and destroyed
    // after it.
    std::shared_ptr<RouteRepository> repository
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(RouteStopActionsTest, TheSheetShowsTheMaskedPhoneTheDebtAndTheDaysPayment)
{
    // The date has to be the fixed clock's own day, otherwise the visit would not belong to the
    // route being opened.
    addVisit(QStringLiteral("v-a"), QStringLiteral("a"), QDate(2025, 3, 20), "completed");
    exec(QStringLiteral("UPDATE route_visits SET collected_amount = 150 WHERE id = 'v-a'"));
    auto day = openDay();
    const QVariantMap b = rowOf(*day, QStringLiteral("b"));
    EXPECT_EQ(b.value("contactLine"), QStringLiteral("Bağdat Cd. 12 · 0532 *** ** **"));
    EXPECT_EQ(b.value("debtText"), QStringLiteral("Borç ₺250,00"));
    EXPECT_TRUE(b.value("inDebt").toBool());
    EXPECT_EQ(b.value("collectedText"), QString());
    const QVariantMap c = rowOf(*day, QStringLiteral("c"));
    // Without an address there is no separator either, just the fully masked phone.
    EXPECT_EQ(c.value("contactLine"), QStringLiteral("***"));
    EXPECT_FALSE(c.value("inDebt").toBool());
    const QVariantMap a = rowOf(*day, QStringLiteral("a"));
    // A dealer without phone and address gets an empty line. maskPhone() turns an empty text into
    // "***", so a missing phone must not reach the line through it.
    EXPECT_EQ(a.value("contactLine"), QString());
    EXPECT_EQ(a.value("debtText"), QString());
    EXPECT_EQ(a.value("collectedText"), QStringLiteral("Tahsilat: ₺150,00"));
}

TEST_F(RouteStopActionsTest, TheWaysOutOpenTheirScreensForTheDealerAndReadTheDayAgain)
{
    auto day = openDay();
    QList<QPair<QString, QVariant>> opened;
    QObject::connect(
        day.get(), &ScreenStateBase::navigate, [&](const QString &route, const QVariant &argument) {
            opened.append({ route, argument });
        });
    day->takeOrder(QStringLiteral("b"));
    day->takePayment(QStringLiteral("b"));
    day->openHistory(QStringLiteral("b"));
    day->openDealer(QStringLiteral("b"));
    // A dealer that is not a stop of the day opens nothing.
    day->takeOrder(QStringLiteral("zzz"));
    // Four calls for b and none for the unknown id. The assertion is fatal because the lines below
    // index the list.
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0].first, QStringLiteral("/orders/form"));
    EXPECT_EQ(opened[0].second.toMap(), (QVariantMap { { "customerId", "b" } }));
    EXPECT_EQ(opened[1].first, QStringLiteral("/transactions/quick"));
    // The collectionMode flag travels with the dealer's id, so both keys must arrive in the map.
    EXPECT_EQ(opened[1].second.toMap(),
        (QVariantMap { { "customerId", "b" }, { "collectionMode", true } }));
    EXPECT_EQ(opened[2].first, QStringLiteral("/transactions"));
    EXPECT_EQ(opened[2].second.toMap(),
        (QVariantMap { { "customerId", "b" }, { "customerName", "Bora" } }));
    EXPECT_EQ(opened[3].first, QStringLiteral("/customers/detail"));
    // The detail screen takes the bare id as its argument, not a map like the three screens before
    // it.
    EXPECT_EQ(opened[3].second.toString(), QStringLiteral("b"));

    // A payment taken meanwhile shows when the payment screen closes.
    exec(QStringLiteral("UPDATE customers SET balance = 100 WHERE id = 'b'"));
    // Closing the payment screen is what triggers the new read. The balance went from 250 to 100
    // directly in the database, so the row cannot change without it.
    day->routeClosed(QStringLiteral("/transactions/quick"), QVariant());
    EXPECT_TRUE(eventually(
        [&] { return rowOf(*day, QStringLiteral("b")).value("debtText") == "Borç ₺100,00"; }));
}

TEST_F(RouteStopActionsTest, AStopMovedByHandKeepsItsPlace)
{
    auto day = openDay();
    EXPECT_EQ(order(*day), (QStringList { "a", "b", "c" }));
    // Arguments are the old and the new index, from 0. Taking c from index 2 to 0 pushes a and b
    // down by one, and the list shows this before the save is awaited.
    day->moveStop(2, 0);
    EXPECT_EQ(order(*day), (QStringList { "c", "a", "b" }));
    // The save finishes later, so c is polled. The numbers of a and b are then read once, which
    // needs them to be stored no later than c's.
    ASSERT_TRUE(eventually([&] {
        return scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'c'")).toInt()
            == 1;
    }));
    // Stored orders count from 1: index 0 gives c 1, index 1 gives a 2 and index 2 gives b 3.
    EXPECT_EQ(scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'a'")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'b'")), 3);
    // Out of range or onto itself: nothing moves.
    for (const auto &[from, to] : { std::pair { -1, 0 }, { 0, 3 }, { 1, 1 }, { 5, 0 } })
        day->moveStop(from, to);
    // Three rows have the indexes 0 to 2, so a target of 3 is already past the end.
    EXPECT_EQ(order(*day), (QStringList { "c", "a", "b" }));
    // Read again, the day keeps the order.
    day->reload();
    ASSERT_TRUE(eventually([&] { return !day->loading(); }));
    EXPECT_EQ(order(*day), (QStringList { "c", "a", "b" }));
}

TEST_F(RouteStopActionsTest, TheHomeCardCountsTodaysStopsInAWholesaleBusinessOnly)
{
    addVisit(QStringLiteral("v-a"), QStringLiteral("a"), QDate(2025, 3, 20), "completed");
    addVisit(QStringLiteral("v-b"), QStringLiteral("b"), QDate(2025, 3, 20), "no_sale");
    RouteTodayCardState card;
    card.setRepository(repository);
    card.start();
    ASSERT_TRUE(eventually([&] { return card.shown(); }));
    EXPECT_FALSE(card.finished());
    EXPECT_EQ(card.title(), QStringLiteral("Bugünün rotası"));
    // Both the completed visit and the one without a sale count as "tamam": a and b make 2 of 3.
    EXPECT_EQ(card.line(), QStringLiteral("3 durak · 2 tamam"));
    EXPECT_EQ(card.action(), QStringLiteral("Aç"));
    QString route;
    QObject::connect(
        &card, &ScreenStateBase::navigate, [&](const QString &r, const QVariant &) { route = r; });
    card.open();
    EXPECT_EQ(route, QStringLiteral("/orders/route-day"));

    // A skipped stop also counts as dealt with, so c brings the day to 3 of 3. The card learns of
    // it when routeClosed() makes it read again.
    addVisit(QStringLiteral("v-c"), QStringLiteral("c"), QDate(2025, 3, 20), "skipped");
    card.routeClosed(QStringLiteral("/orders/route-day"), QVariant());
    ASSERT_TRUE(eventually([&] { return card.finished(); }));
    EXPECT_EQ(card.title(), QStringLiteral("Rota bitti"));
    EXPECT_EQ(card.line(), QStringLiteral("Gün sonu mutabakatını yapın"));
    // The same call now leads elsewhere: the target depends on whether the route is finished.
    card.open();
    EXPECT_EQ(route, QStringLiteral("/orders/day-end"));

    // In a retail business the card shows nothing.
    session.setWholesale(false);
    card.reload();
    EXPECT_TRUE(eventually([&] { return !card.shown(); }));
}

TEST(RouteTeamNames, NamedMembersOnly)
{
    QList<TeamMember> members;
    // Only u1 survives, with the name trimmed. The others drop out for having no name, a blank
    // name or an empty user id.
    members << TeamMember { .userId = "u1", .displayName = QStringLiteral(" Ayşe ") }
            << TeamMember { .userId = "u2" }
            << TeamMember { .userId = "u3", .displayName = QStringLiteral("  ") }
            << TeamMember { .userId = "", .displayName = QStringLiteral("Kimse") };
    EXPECT_EQ(teamMemberNames(members), (QVariantMap { { "u1", "Ayşe" } }));
}

TEST_F(RouteStopActionsTest, AShopWithoutAnAccountPlansItsOwnRouteWithBenimChosen)
{
    // The day is opened as u1 and the session changes afterwards, so planDay() must work with the
    // identity of the moment and not with the one at start.
    auto day = openDay();
    session.setSignedInUserId(QString());
    session.setBusinessOwnerId(QStringLiteral("guest-local-user"));
    // Cleared again so that a message seen below can only come from what follows.
    SnackBars::instance().dismiss();
    QList<QPair<QString, QVariant>> opened;
    QObject::connect(
        day.get(), &ScreenStateBase::navigate, [&](const QString &route, const QVariant &argument) {
            opened.append({ route, argument });
        });
    day->planDay();
    ASSERT_EQ(opened.size(), 1) << SnackBars::instance().message().toStdString();
    EXPECT_EQ(opened[0].first, QStringLiteral("/orders/route-planning"));
    // With nobody signed in, the business owner's id stands in as the chosen member.
    EXPECT_EQ(opened[0].second.toMap().value("memberId"), QStringLiteral("guest-local-user"));
    EXPECT_NE(SnackBars::instance().message(),
        QStringLiteral("Önce rotasını düzenleyeceğiniz kişiyi seçin."));
}

} // namespace
} // namespace kp::test
