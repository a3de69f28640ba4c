// The route repository: the dealers due on a day with their visits in route order, last week's
// refusals, stop order saves, the weekly plan's bulk changes and dealers' shop positions, each
// kept to the business it is given.

#include "features/field/field_fixture.h"

#include "features/field/route_repository.h"

namespace kp::test {
namespace {

// Tests the route repository against a ledger with two businesses, where b2 holds the rows that
// calls for b1 must neither return nor change. Each test adds dealers, visits or orders, awaits
// one repository call and then checks its result or the stored columns through column(). due()
// shortens a day's route to its dealer ids. The reads hang on the weekday and on the date exactly
// a week earlier, and the writes on being all or nothing: one dealer of another business undoes
// the whole call. A closed ledger stands for a read that fails.
class RouteRepositoryTest : public FieldFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
    }

    // Inside this class the name hides the fixture's own ids member.
    static QStringList ids(const QVector<RouteStop> &stops)
    {
        QStringList out;
        for (const RouteStop &s : stops)
            out << s.customer.id;
        return out;
    }

    QStringList due(const QDate &date, std::optional<QString> member = std::nullopt,
        bool includeUnassigned = true)
    {
        const auto stops = awaitTask(
            repository.routeStops(QStringLiteral("b1"), date, member, includeUnassigned));
        // A failed read also ends in an empty list, so success is checked apart; otherwise a test
        // that expects no dealers would pass on a failure.
        EXPECT_TRUE(stops.isSuccess());
        return stops.isSuccess() ? ids(stops.value()) : QStringList {};
    }

    QVariant column(const QString &column, const QString &customer)
    {
        // Column names come from this test only.
        return scalar(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM customers WHERE id = ?"),
            { customer });
    }

    // Built without the id source that other tests pass as a fourth argument, since ids names the
    // function above here.
    RouteRepository repository { accessor(), clock, zone };
};

TEST_F(RouteRepositoryTest, VisitDaysAreReadLeniently)
{
    // Days run from 1 to 7 and anything else is dropped one entry at a time. In "1, 3,9,x," the
    // space before 3 is ignored, 9 is out of range, x is no number and the last comma leaves an
    // empty entry, so 1 and 3 remain.
    const struct
    {
        std::optional<QString> text;
        QSet<int> days;
    } cases[] = {
        { QStringLiteral("1, 3,9,x,"), { 1, 3 } },
        { QStringLiteral("7,7"), { 7 } },
        { QStringLiteral("5,1,3"), { 1, 3, 5 } },
        { QStringLiteral("0,-1,8"), {} },
        { QStringLiteral(" "), {} },
        { QStringLiteral(""), {} },
        { std::nullopt, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("null")).toStdString());
        EXPECT_EQ(RouteRepository::parseVisitDays(c.text), c.days);
    }
}

TEST_F(RouteRepositoryTest, DueDealersByWeekdayAndMember)
{
    addDealer({ .id = "mon-wed", .name = "A", .visitDays = "1,3" });
    // No visit days are given here, so the fixture's default applies, which includes Monday.
    addDealer({ .id = "mine", .name = "B", .member = "u1" });
    addDealer({ .id = "theirs", .name = "C", .member = "u2" });
    addDealer({ .id = "no-days", .name = "D", .visitDays = std::nullopt });
    addDealer({ .id = "inactive", .name = "E", .active = false });
    addDealer({ .id = "deleted", .name = "F", .deleted = true });
    addDealer({ .id = "elsewhere", .name = "G", .business = "b2" });

    EXPECT_EQ(due(monday), (QStringList { "mon-wed", "mine", "theirs" }));
    // Dealers nobody is responsible for count as everyone's unless the last argument is false:
    // mon-wed is there in this call and gone in the next.
    EXPECT_EQ(due(monday, QStringLiteral("u1")), (QStringList { "mon-wed", "mine" }));
    EXPECT_EQ(due(monday, QStringLiteral("u1"), false), (QStringList { "mine" }));
    EXPECT_EQ(due(monday.addDays(2)), (QStringList { "mon-wed" }));
    EXPECT_EQ(due(monday.addDays(1)), QStringList {}); // a Tuesday without dealers succeeds
    // The plan repeats every week, so the next Monday gives the same dealers.
    EXPECT_EQ(due(monday.addDays(7)), (QStringList { "mon-wed", "mine", "theirs" }));
}

TEST_F(RouteRepositoryTest, StopsComeInRouteOrderWithTheirVisitOfTheDay)
{
    addDealer({ .id = "third", .name = "Üçüncü", .routeOrder = 3 });
    // Position 0 means no position yet, so this dealer belongs after the numbered ones and not
    // before them.
    addDealer({ .id = "zeki", .name = "Zeki", .routeOrder = 0 });
    addDealer({ .id = "first", .name = "Birinci", .routeOrder = 1 });
    addDealer({ .id = "ahmet", .name = "ahmet", .routeOrder = 0 });
    addDealer({ .id = "also-third", .name = "mehmet", .routeOrder = 3 });
    addVisit(QStringLiteral("v1"), QStringLiteral("first"), monday, QStringLiteral("ordered"));
    addVisit(QStringLiteral("v2"), QStringLiteral("zeki"), monday.addDays(-7),
        QStringLiteral("no_sale"));
    // The right dealer and day but recorded for b2, so it must not mark the stop as visited.
    addVisit(QStringLiteral("v3"), QStringLiteral("ahmet"), monday, QStringLiteral("skipped"),
        QStringLiteral("u1"), {}, QStringLiteral("b2"));

    const auto stops = awaitTask(repository.routeStops(QStringLiteral("b1"), monday));
    ASSERT_TRUE(stops.isSuccess());
    // Positions 1 and 3 first (two at 3 by lower-cased name: "mehmet" before "üçüncü"), then
    // the unpositioned ones by lower-cased name, so "ahmet" is not pushed behind "Zeki".
    EXPECT_EQ(
        ids(stops.value()), (QStringList { "first", "also-third", "third", "ahmet", "zeki" }));
    // Asserted, because the next line reads through the visit.
    ASSERT_TRUE(stops.value()[0].isVisited());
    EXPECT_EQ(stops.value()[0].visit->id, QStringLiteral("v1"));
    for (int k = 1; k < 5; ++k)
        EXPECT_FALSE(stops.value()[k].isVisited()) << k; // another day, another business

    const auto closed = awaitTask(
        RouteRepository(closedLedger(), clock, zone).routeStops(QStringLiteral("b1"), monday));
    ASSERT_TRUE(closed.isFailure());
    // The text after the prefix is the cause, which is not fixed here.
    EXPECT_TRUE(closed.failure().message().startsWith(QStringLiteral("Rota yüklenemedi: ")));
}

TEST_F(RouteRepositoryTest, LastWeekNoSaleCountsOnlyRefusalsOfExactlyAWeekBefore)
{
    // The four dealers differ only in their visit: x is refused on the right day, y and z have
    // another outcome, and w is refused a day late.
    for (const char *id : { "x", "y", "z", "w" })
        addDealer({ .id = id });
    const QDate lastWeek = monday.addDays(-7);
    addVisit(QStringLiteral("v1"), QStringLiteral("x"), lastWeek, QStringLiteral("no_sale"));
    addVisit(QStringLiteral("v2"), QStringLiteral("y"), lastWeek, QStringLiteral("skipped"));
    addVisit(QStringLiteral("v3"), QStringLiteral("z"), lastWeek, QStringLiteral("collected"));
    addVisit(
        QStringLiteral("v4"), QStringLiteral("w"), lastWeek.addDays(1), QStringLiteral("no_sale"));
    EXPECT_EQ(awaitTask(repository.lastWeekNoSale(QStringLiteral("b1"), monday)),
        (QSet<QString> { "x" }));
    // This call returns a plain set, so a failed read looks the same as a week without refusals.
    EXPECT_TRUE(awaitTask(
        RouteRepository(closedLedger(), clock, zone).lastWeekNoSale(QStringLiteral("b1"), monday))
                    .isEmpty());
}

TEST_F(RouteRepositoryTest, StopOrderIsSavedForTheBusinessOnly)
{
    addDealer({ .id = "a", .routeOrder = 7 });
    addDealer({ .id = "b" });
    addDealer({ .id = "c" });
    addDealer({ .id = "d", .routeOrder = 9 });
    addDealer({ .id = "foreign", .routeOrder = 5, .business = "b2" });

    ASSERT_TRUE(
        awaitTask(repository.saveStopOrder(QStringLiteral("b1"), { "c", "a", "b" })).isSuccess());
    // Positions count from 1 in the order of the list, whatever the dealers had before.
    EXPECT_EQ(column("route_order", "c").toInt(), 1);
    EXPECT_EQ(column("route_order", "a").toInt(), 2);
    EXPECT_EQ(column("route_order", "b").toInt(), 3);
    EXPECT_EQ(column("route_order", "d").toInt(), 9); // not in the list: kept
    for (const char *id : { "a", "b", "c" }) {
        // Each changed dealer is marked for the sync and gets the time of the write; the test
        // clock stands still, so the seconds match exactly.
        EXPECT_EQ(column("needs_sync", id).toInt(), 1) << id;
        EXPECT_EQ(column("updated_at", id).toLongLong(), clock.nowSeconds()) << id;
    }
    // An empty list is no error and has nothing to write.
    EXPECT_TRUE(awaitTask(repository.saveStopOrder(QStringLiteral("b1"), {})).isSuccess());

    // A dealer of another business is not found here, and the whole save is undone.
    const auto foreign
        = awaitTask(repository.saveStopOrder(QStringLiteral("b1"), { "b", "foreign", "c" }));
    ASSERT_TRUE(foreign.isFailure());
    EXPECT_TRUE(foreign.failure().hasCode(QStringLiteral("not_found")));
    EXPECT_EQ(foreign.failure().message(), QStringLiteral("Sıra kaydedilemedi: Bayi bulunamadı"));
    // b comes first in the refused list and would have got position 1; it still has 3, so the
    // writes before the failure were undone.
    EXPECT_EQ(column("route_order", "b").toInt(), 3);
    EXPECT_EQ(column("route_order", "foreign").toInt(), 5);
    EXPECT_EQ(column("needs_sync", "foreign").toInt(), 0);
}

TEST_F(RouteRepositoryTest, BulkVisitDaysAddRemoveAndAssign)
{
    addDealer({ .id = "only-monday" });
    addDealer({ .id = "wed-mon", .visitDays = "3,1" });
    addDealer({ .id = "done", .visitDays = "5", .member = "u1" });
    addDealer({ .id = "nobodys", .visitDays = "5" });
    addDealer({ .id = "colleagues", .visitDays = "2", .member = "u2" });

    // Each plan is made for u1 in b1; only the day, the two lists and the manager flag change.
    const auto plan
        = [&](int weekday, QSet<QString> selected, QSet<QString> removed, bool manager) {
              return awaitTask(repository.bulkSetVisitDays(
                  QStringLiteral("b1"), QStringLiteral("u1"), weekday, selected, removed, manager));
          };

    // A staff member's Friday plan.
    const auto written
        = plan(5, { "wed-mon", "done", "nobodys", "colleagues" }, { "only-monday" }, false);
    ASSERT_TRUE(written.isSuccess());
    // "done" already had Friday and was u1's, "only-monday" had no Friday to lose: not written.
    EXPECT_EQ(written.value(), 3);
    // The days are stored sorted: "3,1" with 5 added becomes "1,3,5".
    EXPECT_EQ(column("visit_days", "wed-mon").toString(), QStringLiteral("1,3,5"));
    EXPECT_EQ(column("assigned_user_id", "wed-mon").toString(), QStringLiteral("u1"));
    EXPECT_EQ(column("needs_sync", "done").toInt(), 0);
    EXPECT_EQ(column("assigned_user_id", "nobodys").toString(), QStringLiteral("u1"));
    EXPECT_EQ(column("visit_days", "colleagues").toString(), QStringLiteral("2,5"));
    // The day is added for a staff member too, but the dealer stays with the colleague who has it.
    EXPECT_EQ(column("assigned_user_id", "colleagues").toString(), QStringLiteral("u2"));
    // Friday was not Monday's only day: removing it leaves Monday. Now remove Monday itself.
    EXPECT_EQ(column("visit_days", "only-monday").toString(), QStringLiteral("1"));
    ASSERT_TRUE(plan(1, {}, { "only-monday" }, false).isSuccess());
    EXPECT_TRUE(column("visit_days", "only-monday").isNull()); // null, never ""
    EXPECT_EQ(column("needs_sync", "only-monday").toInt(), 1);

    // A manager's plan takes the colleague's dealer over.
    EXPECT_EQ(plan(5, { "colleagues" }, {}, true).value(), 1);
    EXPECT_EQ(column("assigned_user_id", "colleagues").toString(), QStringLiteral("u1"));
    // An id in both lists counts as selected.
    EXPECT_EQ(plan(2, { "done" }, { "done" }, false).value(), 1);
    // Had the removal won, "5" would have stayed as it was, because Tuesday was not among its
    // days.
    EXPECT_EQ(column("visit_days", "done").toString(), QStringLiteral("2,5"));

    // The two values just outside the range 1 to 7; a manager is refused as well.
    for (int weekday : { 0, 8 }) {
        const auto refused = plan(weekday, { "done" }, {}, true);
        ASSERT_TRUE(refused.isFailure());
        EXPECT_EQ(refused.failure().kind(), FailureKind::Validation);
        EXPECT_EQ(refused.failure().message(), QStringLiteral("Geçersiz ziyaret günü"));
    }
}

TEST_F(RouteRepositoryTest, BulkVisitDaysRefuseADealerOfAnotherBusinessAndWriteNothing)
{
    addDealer({ .id = "here", .visitDays = "1" });
    addDealer({ .id = "foreign", .visitDays = "1", .business = "b2" });
    // The selection is a set without a fixed order, so either dealer may come first; in both cases
    // "here" must end up unchanged.
    const auto result = awaitTask(repository.bulkSetVisitDays(
        QStringLiteral("b1"), QStringLiteral("u1"), 3, { "here", "foreign" }, {}, true));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().hasCode(QStringLiteral("not_found")));
    EXPECT_EQ(column("visit_days", "here").toString(), QStringLiteral("1"));
    EXPECT_EQ(column("visit_days", "foreign").toString(), QStringLiteral("1"));
    // Even a manager's plan must not make u1 responsible for a dealer of b2.
    EXPECT_TRUE(column("assigned_user_id", "foreign").isNull());
}

TEST_F(RouteRepositoryTest, ShopLocationIsCheckedAndKeptToTheBusiness)
{
    addDealer({ .id = "shop" });
    addDealer({ .id = "foreign", .business = "b2" });
    ASSERT_TRUE(awaitTask(repository.setCustomerLocation(
                              QStringLiteral("b1"), QStringLiteral("shop"), 41.0082, 28.9784))
                    .isSuccess());
    EXPECT_DOUBLE_EQ(column("latitude", "shop").toDouble(), 41.0082);
    EXPECT_DOUBLE_EQ(column("longitude", "shop").toDouble(), 28.9784);
    EXPECT_EQ(column("needs_sync", "shop").toInt(), 1);

    // 0, 0 lies within the ranges but is refused as a position. The next two are past the limits
    // of 90 and 180 degrees, and NaN must be refused too although it compares false with any
    // limit.
    const struct
    {
        double lat, lng;
    } refused[] = { { 0, 0 }, { 90.5, 29 }, { 41, -181 }, { std::nan(""), 29 } };
    for (const auto &r : refused) {
        SCOPED_TRACE(testing::Message() << r.lat << ", " << r.lng);
        const auto result = awaitTask(repository.setCustomerLocation(
            QStringLiteral("b1"), QStringLiteral("shop"), r.lat, r.lng));
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.failure().kind(), FailureKind::Validation);
        // The refused values leave the position saved above in place.
        EXPECT_DOUBLE_EQ(column("latitude", "shop").toDouble(), 41.0082);
    }

    // The coordinates are valid here, so the refusal comes from the business alone.
    const auto foreign = awaitTask(repository.setCustomerLocation(
        QStringLiteral("b1"), QStringLiteral("foreign"), 39.9, 32.8));
    ASSERT_TRUE(foreign.isFailure());
    EXPECT_TRUE(foreign.failure().hasCode(QStringLiteral("not_found")));
    EXPECT_EQ(foreign.failure().message(), QStringLiteral("Konum kaydedilemedi: Bayi bulunamadı"));
    EXPECT_TRUE(column("latitude", "foreign").isNull());
}

TEST_F(RouteRepositoryTest, LoadSuggestionSumsLastWeeksOrdersOfTheUser)
{
    addProduct(QStringLiteral("cay"), QStringLiteral("b1"), 0);
    for (const char *id : { "d1", "d2", "d3", "d4" })
        addDealer({ .id = id });
    const QDate lastWeek = monday.addDays(-7);
    // The items differ in what may be summed: i2 has no product id and spaces around its name, i3
    // has only a blank name, and i4 carries a last value of true that keeps its 4 out of the sum.
    addOrder(QStringLiteral("o1"), QStringLiteral("d1"),
        { { "i1", "cay", "Çay", 5 }, { "i2", {}, " Su 0,5 ", 2, "koli" }, { "i3", {}, "  ", 9 },
            { "i4", "cay", "Çay", 4, "adet", true } });
    // i5 is the same product under an older name, i6 the same name as i2 in lower case, and i7
    // that name in another unit.
    addOrder(QStringLiteral("o2"), QStringLiteral("d2"),
        { { "i5", "cay", "Çay (eski ad)", 3 }, { "i6", {}, "su 0,5", 1, "koli" },
            { "i7", {}, "Su 0,5", 1, "adet" } });
    addOrder(QStringLiteral("o3"), QStringLiteral("d3"), { { "i8", "cay", "Çay", 50 } });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), lastWeek, QStringLiteral("ordered"),
        QStringLiteral("u1"), QStringLiteral("o1"));
    addVisit(QStringLiteral("v2"), QStringLiteral("d2"), lastWeek, QStringLiteral("ordered"),
        QStringLiteral("u1"), QStringLiteral("o2"));
    addVisit(QStringLiteral("v3"), QStringLiteral("d3"), lastWeek, QStringLiteral("ordered"),
        QStringLiteral("u2"), QStringLiteral("o3")); // a colleague's stop
    // A visit without an order id adds nothing and must not make the call fail.
    addVisit(QStringLiteral("v4"), QStringLiteral("d4"), lastWeek, QStringLiteral("completed"));

    const auto suggestion
        = awaitTask(repository.loadSuggestion(QStringLiteral("b1"), monday, QStringLiteral("u1")));
    ASSERT_TRUE(suggestion.isSuccess());
    // Items with a product id are summed by it: 5 + 3 = 8, without the colleague's 50. The others
    // are summed by trimmed name, ignoring case, and unit: 2 + 1 = 3 koli, with the 1 adet on a
    // line of its own.
    const QVector<LoadSuggestion> expected {
        { QStringLiteral("cay"), QStringLiteral("Çay"), QStringLiteral("adet"), 8 },
        { std::nullopt, QStringLiteral("Su 0,5"), QStringLiteral("koli"), 3 },
        { std::nullopt, QStringLiteral("Su 0,5"), QStringLiteral("adet"), 1 },
    };
    EXPECT_EQ(suggestion.value(), expected);

    // A week whose visits carry no order id suggests nothing.
    const auto empty = awaitTask(
        repository.loadSuggestion(QStringLiteral("b1"), monday.addDays(1), QStringLiteral("u1")));
    // Nothing to suggest is a success with an empty list: the Tuesday a week earlier has no visits
    // in this ledger.
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().isEmpty());
}

} // namespace
} // namespace kp::test
