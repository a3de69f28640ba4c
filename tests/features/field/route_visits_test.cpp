// A route day's visits: how an outcome is worded and a day counted, the masked phone, and the
// three writers of a dealer's visit of a day (record, complete with the day's payments, undo).

#include "features/field/field_fixture.h"

#include "features/field/route_day_state.h"
#include "features/field/route_repository.h"
#include "features/field/visit_outcome.h"

namespace kp::test {
namespace {

// Checks the rules for a visit's wording, counting, phone masking and directions as plain
// functions over hand-built stops, then the repository's visit writers against a database. The
// first part runs tables of cases through stops that need no storage. The second part writes
// through the repository, reads the raw columns back with SQL, and reads the stop again as the
// route day sees it. Those writers share one row per dealer and day, so later steps in a test
// build on the id, version and deletion mark left by earlier ones.
RouteStop stopWith(const std::optional<QString> &outcome, const QString &note = {})
{
    RouteStop stop;
    stop.customer.id = QStringLiteral("c");
    if (outcome) {
        db::RouteVisit visit;
        visit.outcome = *outcome;
        visit.note = note;
        stop.visit = visit;
    }
    return stop;
}

// Checks the text and the count of a single stop together. The note replaces the standard wording
// only for "no_sale", and only when something is left after trimming: "  Kapalıydı " gives
// "Kapalıydı", while three spaces give "almadı". An unknown outcome gets no text and raises only
// the first number, just like a stop without a visit.
TEST(VisitOutcomeTest, EachOutcomeIsWordedAndCountedOnce)
{
    const struct
    {
        std::optional<QString> outcome;
        QString note;
        QString text;
        // Order of the numbers: stops, then those ordered, collected or completed, then those
        // without a sale, then the skipped ones.
        RouteVisitSummary counted; // what this one stop adds
    } cases[] = {
        { "ordered", "", "sipariş alındı", { 1, 1, 0, 0 } },
        { "collected", "", "tahsilat", { 1, 1, 0, 0 } },
        { "completed", "not yok sayılır", "tamamlandı", { 1, 1, 0, 0 } },
        { "no_sale", "  Kapalıydı ", "Kapalıydı", { 1, 0, 1, 0 } },
        { "no_sale", "   ", "almadı", { 1, 0, 1, 0 } }, { "no_sale", "", "almadı", { 1, 0, 1, 0 } },
        { "skipped", "", "atlandı", { 1, 0, 0, 1 } },
        { "visited", "", "", { 1, 0, 0, 0 } }, // unknown outcome
        { std::nullopt, "", "", { 1, 0, 0, 0 } }, // no visit
    };
    for (const auto &c : cases) {
        // Names the outcome in a failure message, since the checks inside the loop look the same
        // for each case.
        SCOPED_TRACE(c.outcome.value_or(QStringLiteral("(none)")).toStdString());
        const RouteStop stop = stopWith(c.outcome, c.note);
        EXPECT_EQ(visitOutcomeText(stop), c.text);
        EXPECT_EQ(summarizeRouteVisits({ stop }), c.counted);
    }
}

// A day is finished when the last three counts add up to the first and there is at least one stop.
// For { 3, 1, 1, 1 } the sum is 3, so it is; for { 3, 2, 0, 0 } the unknown outcome leaves the sum
// at 2, so it is not.
TEST(VisitOutcomeTest, ARouteDayIsCountedAndFinishedOnlyWhenEveryStopIsDone)
{
    const struct
    {
        QVector<std::optional<QString>> outcomes;
        RouteVisitSummary summary;
        bool finished;
    } cases[] = {
        { { "completed", "no_sale", std::nullopt }, { 3, 1, 1, 0 }, false },
        { { "completed", "no_sale", "skipped" }, { 3, 1, 1, 1 }, true },
        { { "ordered", "collected", "bogus" }, { 3, 2, 0, 0 }, false },
        { {}, { 0, 0, 0, 0 }, false }, // an empty day is never finished
        { { "skipped" }, { 1, 0, 0, 1 }, true },
    };
    for (const auto &c : cases) {
        QVector<RouteStop> stops;
        for (const auto &outcome : c.outcomes)
            stops << stopWith(outcome);
        const RouteVisitSummary summary = summarizeRouteVisits(stops);
        EXPECT_EQ(summary, c.summary) << c.outcomes.size() << " stops";
        EXPECT_EQ(summary.finished(), c.finished) << c.outcomes.size() << " stops";
    }
}

// Only digits count: "+90 (532) 123-45-67" becomes 905321234567 and shows 9053. At least seven
// digits are needed to show four of them; with six or fewer the result is "***". The masked tail
// has a fixed shape, so it does not tell how long the number was.
TEST(VisitOutcomeTest, PhonesAreMaskedAfterTheirFirstFourDigits)
{
    const struct
    {
        QString phone, masked;
    } cases[] = {
        { "0532 123 45 67", "0532 *** ** **" },
        { "+90 (532) 123-45-67", "9053 *** ** **" },
        { "1234567", "1234 *** ** **" },
        { "123456", "***" },
        { "", "***" },
        { "telefon yok", "***" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskPhone(c.phone), c.masked) << c.phone.toStdString();
}

// Coordinates are used only as a complete pair, joined by a comma. With a latitude alone the
// address is taken instead, trimmed, and a blank address counts as none. Qt treats a null and an
// empty QString as equal, so the last two cases accept either.
TEST(RouteDirectionsTest, CoordinatesWinOverTheAddressAndNeitherGivesNothing)
{
    const struct
    {
        std::optional<double> lat, lng;
        std::optional<QString> address;
        QString destination;
    } cases[] = {
        { 41.0082, 28.9784, QStringLiteral("Bağdat Cd. 12"), QStringLiteral("41.0082,28.9784") },
        { std::nullopt, std::nullopt, QStringLiteral("  Bağdat Cd. 12 "),
            QStringLiteral("Bağdat Cd. 12") },
        { 41.0, std::nullopt, QStringLiteral("Moda"), QStringLiteral("Moda") }, // half a pair
        { std::nullopt, std::nullopt, QStringLiteral("   "), QString() },
        { std::nullopt, std::nullopt, std::nullopt, QString() },
    };
    for (const auto &c : cases) {
        RouteStop stop;
        stop.customer.latitude = c.lat;
        stop.customer.longitude = c.lng;
        stop.customer.address = c.address;
        EXPECT_EQ(directionsAddress(stop), c.destination) << c.destination.toStdString();
    }
}

// Works on the repository directly, without a screen session. Dealer d1 is visited on Mondays in
// b1, and the dealer named foreign belongs to b2 to test that writes stay inside one business.
class RouteVisitWriteTest : public FieldFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addDealer({ .id = "d1", .visitDays = "1" });
        addDealer({ .id = "foreign", .business = "b2" });
    }

    /// The dealer's visit rows of the day, deleted or not.
    qint64 rowsOf(const QString &customer, const QDate &day)
    {
        // visit_date holds the midnight of the day, so an equal comparison picks exactly that day.
        // Deleted rows are counted as well, which lets a test see that a revived visit did not add
        // a second row.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM route_visits WHERE customer_id = ? "
                                     "AND visit_date = ?"),
            { customer, midnight(day) })
            .toLongLong();
    }
    // There is no filter on the date, so the answer is clear only while the dealer has a single
    // visit row. Once a second day is written, use rowsOf() or a query with the date.
    QVariant visitColumn(const QString &column, const QString &customer = QStringLiteral("d1"))
    {
        // Column names come from this test only.
        return scalar(QStringLiteral("SELECT ") + column
                + QStringLiteral(" FROM route_visits WHERE customer_id = ?"),
            { customer });
    }
    // Fixes the business, dealer and day, so repeated calls within a test hit the same row.
    // Without a note, an earlier note is emptied.
    Result<> record(const QString &outcome, const QString &user = QStringLiteral("u1"),
        std::optional<QString> note = std::nullopt)
    {
        return awaitTask(repository.recordVisit(
            QStringLiteral("b1"), QStringLiteral("d1"), monday, outcome, user, 0, note));
    }
    /// The stop of d1 as the route day reads it on Monday.
    RouteStop mondayStop()
    {
        // Expects d1 to be the only stop of b1 on Monday, so a test that adds dealers must keep
        // them off that day. value(0) gives a default stop when the list is empty, where an index
        // would be out of bounds.
        const auto stops = awaitTask(repository.routeStops(QStringLiteral("b1"), monday));
        EXPECT_TRUE(stops.isSuccess());
        EXPECT_EQ(stops.value().size(), 1);
        return stops.value().value(0);
    }
    // Inserts the sale directly, with the time in seconds. The defaults describe a payment that
    // counts for d1, so a caller changes just the one property that should rule it out. The seller
    // is fixed as u2, not the u1 who completes the visit.
    void addPayment(const QString &id, double amount, const QDateTime &when,
        const QString &status = QStringLiteral("completed"),
        const QString &type = QStringLiteral("payment"), const QString &customer = "d1",
        bool deleted = false)
    {
        exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                            "sale_number, sale_type, total_amount, sale_date, status, "
                            "deleted_at) VALUES (?, 'u2', 'b1', ?, ?, ?, ?, ?, ?, ?)"),
            { id, customer, QStringLiteral("S-") + id, type, amount, when.toSecsSinceEpoch(),
                status, deleted ? QVariant(1) : QVariant() });
    }

    RouteRepository repository { accessor(), clock, zone, ids };
};

TEST_F(RouteVisitWriteTest, OneRowPerDealerAndDayIsRewrittenUndoneAndRevived)
{
    // Starts the chain: a new row has version 1 and waits for sync. The id and creation time are
    // kept below to recognise the row after later writes.
    ASSERT_TRUE(record("no_sale", "u1", QStringLiteral("Kapalıydı")).isSuccess());
    EXPECT_EQ(visitColumn("outcome").toString(), QStringLiteral("no_sale"));
    EXPECT_EQ(visitColumn("note").toString(), QStringLiteral("Kapalıydı"));
    EXPECT_EQ(visitColumn("visit_date").toLongLong(), midnight(monday));
    EXPECT_EQ(visitColumn("version").toInt(), 1);
    EXPECT_EQ(visitColumn("needs_sync").toInt(), 1);
    EXPECT_TRUE(visitColumn("order_id").isNull());
    const QString firstId = visitColumn("id").toString();
    const qint64 createdAt = visitColumn("created_at").toLongLong();
    // The route day shows the stop closed with the reason.
    EXPECT_EQ(visitOutcomeText(mondayStop()), QStringLiteral("Kapalıydı"));

    // "Atla" after "Almadı" rewrites that row: the note is emptied, the version rises, the
    // first member stays.
    clock.advance(60);
    ASSERT_TRUE(record("skipped", "u2").isSuccess());
    EXPECT_EQ(rowsOf("d1", monday), 1);
    EXPECT_EQ(visitColumn("id").toString(), firstId);
    EXPECT_EQ(visitColumn("outcome").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(visitColumn("note").toString(), QString());
    EXPECT_EQ(visitColumn("version").toInt(), 2);
    // The second write came from u2, yet the row stays with the member who created it.
    EXPECT_EQ(visitColumn("user_id").toString(), QStringLiteral("u1"));
    EXPECT_EQ(visitColumn("created_at").toLongLong(), createdAt);
    EXPECT_EQ(visitColumn("updated_at").toLongLong(), clock.nowSeconds());

    // Undo reopens the stop, keeping the version; a later write revives the same row.
    exec(QStringLiteral("UPDATE route_visits SET needs_sync = 0"));
    ASSERT_TRUE(awaitTask(repository.undoVisit(QStringLiteral("b1"), QStringLiteral("d1"), monday))
                    .isSuccess());
    // Undo marks the row as deleted instead of removing it. Another device learns of it through
    // sync, and the row's id stays available for a revival.
    EXPECT_FALSE(visitColumn("deleted_at").isNull());
    EXPECT_EQ(visitColumn("needs_sync").toInt(), 1);
    EXPECT_EQ(visitColumn("version").toInt(), 2);
    EXPECT_FALSE(mondayStop().isVisited());
    // The stop itself remains on the route and counts as 1, but with no outcome any more.
    EXPECT_EQ(summarizeRouteVisits({ mondayStop() }), (RouteVisitSummary { 1, 0, 0, 0 }));

    // Reviving clears the deletion mark and raises the version from 2 to 3, on the same id.
    ASSERT_TRUE(record("skipped").isSuccess());
    EXPECT_EQ(rowsOf("d1", monday), 1);
    EXPECT_EQ(visitColumn("id").toString(), firstId);
    EXPECT_TRUE(visitColumn("deleted_at").isNull());
    EXPECT_EQ(visitColumn("version").toInt(), 3);
    EXPECT_EQ(visitOutcomeText(mondayStop()), QStringLiteral("atlandı"));

    // Another day is another row; undoing a day without a visit succeeds and writes nothing.
    ASSERT_TRUE(awaitTask(repository.recordVisit(QStringLiteral("b1"), QStringLiteral("d1"),
                              monday.addDays(7), "skipped", QStringLiteral("u1"), 0))
                    .isSuccess());
    EXPECT_EQ(rowsOf("d1", monday.addDays(7)), 1);
    EXPECT_TRUE(awaitTask(
        repository.undoVisit(QStringLiteral("b1"), QStringLiteral("d1"), monday.addDays(1)))
                    .isSuccess());
}

TEST_F(RouteVisitWriteTest, UnknownOutcomesAndOtherBusinessesDealersWriteNothing)
{
    // "visited" is outside the accepted outcomes, so the write fails as a validation error that
    // names the rejected word.
    const auto unknown = record("visited");
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_EQ(unknown.failure().kind(), FailureKind::Validation);
    EXPECT_EQ(unknown.failure().message(), QStringLiteral("Geçersiz ziyaret sonucu: visited"));

    const auto foreign = awaitTask(repository.recordVisit(QStringLiteral("b1"),
        QStringLiteral("foreign"), monday, "skipped", QStringLiteral("u1"), 0));
    ASSERT_TRUE(foreign.isFailure());
    EXPECT_TRUE(foreign.failure().hasCode(QStringLiteral("not_found")));
    // Covers both refused writes: neither may leave a row behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM route_visits")).toInt(), 0);

    // Undo is kept to the business too: b2's own visit of the dealer stays.
    addVisit(QStringLiteral("v2"), QStringLiteral("foreign"), monday, "skipped",
        QStringLiteral("u1"), {}, QStringLiteral("b2"));
    // The undo succeeds although it finds nothing in b1, so success alone does not prove that a
    // visit was reopened. The deletion mark has to be checked.
    ASSERT_TRUE(
        awaitTask(repository.undoVisit(QStringLiteral("b1"), QStringLiteral("foreign"), monday))
            .isSuccess());
    EXPECT_TRUE(visitColumn("deleted_at", "foreign").isNull());
}

// Only p1 and p2 fit the dealer, day, status and type, so 100 + 50 = 150 is stored. Each other
// payment breaks one condition and would raise the sum if that condition were dropped.
TEST_F(RouteVisitWriteTest, CompletingStoresTheDaysCompletedPaymentsOfEveryMember)
{
    const QDateTime morning(monday, QTime(9, 0), zone);
    addPayment("p1", 100, morning);
    // The day runs from its midnight up to, but not including, the next: 23:59 still counts, while
    // the payment at 00:00 on Tuesday does not.
    addPayment("p2", 50, QDateTime(monday, QTime(23, 59), zone)); // by u2: still counts
    addPayment("cancelled", 30, morning, QStringLiteral("cancelled"));
    addPayment("yesterday", 70, QDateTime(monday.addDays(-1), QTime(23, 59), zone));
    addPayment("tomorrow", 80, QDateTime(monday.addDays(1), QTime(0, 0), zone));
    addPayment("credit", 40, morning, QStringLiteral("completed"), QStringLiteral("credit"));
    addPayment(
        "deleted", 20, morning, QStringLiteral("completed"), QStringLiteral("payment"), "d1", true);
    // Without visit days d2 stays off Monday's route, so mondayStop() still finds exactly one
    // stop.
    addDealer({ .id = "d2", .visitDays = std::nullopt });
    addPayment("other", 10, morning, QStringLiteral("completed"), QStringLiteral("payment"), "d2");

    ASSERT_TRUE(awaitTask(repository.completeVisit(QStringLiteral("b1"), QStringLiteral("d1"),
                              monday, QStringLiteral("u1")))
                    .isSuccess());
    EXPECT_EQ(visitColumn("outcome").toString(), QStringLiteral("completed"));
    EXPECT_DOUBLE_EQ(visitColumn("collected_amount").toDouble(), 150);
    EXPECT_EQ(visitOutcomeText(mondayStop()), QStringLiteral("tamamlandı"));

    // An outcome written later stores 0 collected.
    ASSERT_TRUE(record("skipped").isSuccess());
    // The later write replaces the amount on the same row, so the 150 is not carried along under
    // the new outcome.
    EXPECT_DOUBLE_EQ(visitColumn("collected_amount").toDouble(), 0);
}

} // namespace
} // namespace kp::test
