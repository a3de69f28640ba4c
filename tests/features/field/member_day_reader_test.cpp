// A member's day read from the ledger: "Tahsilat" sums the member's live, not cancelled payment
// sales of the local day (the `payments` table, which new payments never write, counts for
// nothing), a payment at 23:59 the day before is left out and one at midnight counted; the
// credit written and the visits recorded by this member only.

#include "field_fixture.h"

#include "features/field/member_day_reader.h"
#include "features/field/route_repository.h"

namespace kp::test {
namespace {

class MemberDayReaderTest : public FieldFixture
{
protected:
    MemberDayReaderTest() { addBusiness(QStringLiteral("b1")); }

    void addSale(const QString &id, const QString &user, const QString &type, double total,
        const QDateTime &at, const QString &status = QStringLiteral("completed"))
    {
        run([=](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, user, QStringLiteral("b1"),
                    QStringLiteral("ODM-") + id, type, total,
                    { .saleDate = at, .status = status, .createdAt = at }));
        });
    }

    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
    MemberDayReader reader { accessor(), routes };
};

TEST_F(MemberDayReaderTest, CollectedIsTheMembersLivePaymentSalesOfTheDay)
{
    const QDate today = clock.now().toLocalTime().date();
    const QDateTime midnight = today.startOfDay();
    addSale("p1", "u2", "payment", 300, midnight.addSecs(9 * 3600));
    addSale("p2", "u2", "payment", 100, midnight.addSecs(10 * 3600), "cancelled");
    addSale("p3", "u2", "payment", 40, midnight.addSecs(-60)); // 23:59 the day before
    addSale("p4", "u2", "payment", 25, midnight); // 00:00 today
    addSale("c1", "u2", "cash", 500, midnight.addSecs(11 * 3600));
    addSale("p5", "u3", "payment", 70, midnight.addSecs(11 * 3600));
    addCustomer(QStringLiteral("x"), QStringLiteral("b1"));
    const qint64 nine = midnight.addSecs(9 * 3600).toSecsSinceEpoch();
    exec(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                        "total_amount, created_at) VALUES ('k1', 'u2', 'b1', 'x', 120, ?), "
                        "('k2', 'u3', 'b1', 'x', 80, ?)"),
        { nine, nine });
    exec(QStringLiteral("INSERT INTO payments (id, user_id, business_id, credit_id, amount, "
                        "payment_date) VALUES ('old', 'u2', 'b1', 'k1', 999, ?)"),
        { nine });
    const QString day = QString::number(today.dayOfWeek());
    for (const char *id : { "d1", "d2", "d3", "d4", "d5" })
        addDealer({ .id = id, .visitDays = day });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), today, QStringLiteral("ordered"), "u2");
    addVisit(QStringLiteral("v2"), QStringLiteral("d2"), today, QStringLiteral("no_sale"), "u2");
    addVisit(QStringLiteral("v3"), QStringLiteral("d3"), today, QStringLiteral("ordered"), "u3");

    const MemberDay memberDay = awaitTask(reader.loadMemberDay("b1", today, "u2"));
    EXPECT_DOUBLE_EQ(memberDay.collected, 325.0);
    EXPECT_DOUBLE_EQ(memberDay.debtWritten, 120.0);
    EXPECT_EQ(memberDay.stops.size(), 5);
    EXPECT_EQ(memberDay.visitedCount, 2);
    EXPECT_DOUBLE_EQ(
        awaitTask(reader.collectedBy(midnight, today.addDays(1).startOfDay(), "b1", "u3")), 70.0);
}

} // namespace
} // namespace kp::test
