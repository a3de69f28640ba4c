// The dashboard's reads of the local ledger and its neighbours' counts: low stock, today's
// collections (each payment once), what staff are given, recent rows with their customers'
// names, open orders and conflicts, a user's records of today, the van's lines, and the cash
// handovers read from the backend.

#include "features/ledger/ledger_fixture.h"

#include "backend_client/backend_client.h"
#include "features/field/cash_handover_service.h"
#include "features/field/van_stock_counts.h"
#include "features/home/dashboard_repository.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_counts.h"
#include "support/query_plans.h"

#include "database/migrations/schema_migrator.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kp::test {
namespace {

// Seeds rows in a test ledger around one fixed afternoon, runs the reads over them and checks the
// answers, so "today" does not depend on the machine's date. The seeding helpers write straight to
// the tables, which lets a test make rows in states of its choice. `readAs` runs the whole
// dashboard read in one `run` call, while the single counts go through `accessor()` and are
// awaited. The cash handover test works on a scripted backend in place of seeded rows, and the
// index test records the SQL of a dashboard read and checks its query plans. In each test the rows
// and the clock have to be in place before the read they are meant for.
class DashboardCountsTest : public LedgerFixture
{
protected:
    // Two businesses, so that a test can put rows in b2 and see that reads for b1 leave them out.
    // The clock stands at 15:00, which leaves room for rows of today that are still in the future.
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        clock.set(today(15, 0));
    }

    // Built in local time, because the day the dashboard reports begins at local midnight. Times
    // around it follow from this one date: `startOfToday().addSecs(-1)` is 23:59:59 on 19 March,
    // the last second that is not today.
    static QDateTime today(int h, int m, int s = 0)
    {
        return QDateTime(QDate(2025, 3, 20), QTime(h, m, s), Qt::LocalTime);
    }
    static QDateTime startOfToday() { return today(0, 0); }

    /// A product with the given stock and minimum; inactive or deleted when asked.
    void addStockedProduct(const QString &id, double stock, double minimum, bool active = true,
        bool deleted = false, const QString &business = QStringLiteral("b1"))
    {
        run([=](db::SqliteConnection &c) {
            db::ProductsCompanion extra;
            extra.stockQuantity = stock;
            extra.minStockLevel = minimum;
            extra.isActive = active;
            // Set only for a deleted product; otherwise the field is left out of the insert and
            // the row counts as live.
            if (deleted)
                extra.deletedAt = today(8, 0);
            db::AppDatabase::insertProduct(c,
                db::ProductsCompanion::insert(
                    id, QStringLiteral("u1"), business, QStringLiteral("Ürün ") + id, 10.0, extra));
        });
    }

    // Inserts the sale row alone, with no credit, payment or stock change beside it. Tests that
    // need what the ledger itself writes go through `TransactionRepository` instead. Without a
    // customer the sale belongs to nobody, and a deleted sale gets its own sale time as its
    // deletion time.
    void addSale(const QString &id, const QString &type, double amount, const QDateTime &when,
        const QString &status = QStringLiteral("completed"),
        std::optional<QString> customer = std::nullopt, const QString &user = QStringLiteral("u1"),
        bool deleted = false)
    {
        run([=](db::SqliteConnection &c) {
            db::SalesCompanion extra;
            extra.saleDate = when;
            extra.status = status;
            extra.customerId = customer;
            if (deleted)
                extra.deletedAt = when;
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, user, QStringLiteral("b1"),
                    QStringLiteral("N-") + id, type, amount, extra));
        });
    }

    // The start of the day is passed in and not taken from the clock, so moving the clock does not
    // change which sales this read takes as today's.
    DashboardData readAs(bool canSeeMoney, const QString &business = QStringLiteral("b1"))
    {
        const QDateTime start = startOfToday();
        return run([=](db::SqliteConnection &c) {
            return dashboard_sql::readDashboard(c, business, canSeeMoney, start);
        });
    }
};

// A product is low when its stock is at or below its minimum, is active, is not deleted and
// belongs to the business asked for. Of the seven cases that leaves three: 0 of 0, -2 of 0 and 5
// of 5. One unit above the minimum, as in 6 of 5, is enough to drop out.
TEST_F(DashboardCountsTest, LowStockCountsMinimumZeroAndListsTenLowestFirst)
{
    struct Case
    {
        const char *id;
        double stock;
        double minimum;
        bool active;
        bool deleted;
        bool low;
    };
    const Case cases[] = {
        { "zero-of-zero", 0, 0, true, false, true }, // a minimum of 0 counts once stock is 0
        { "below-zero", -2, 0, true, false, true },
        { "one-of-zero", 1, 0, true, false, false },
        { "at-minimum", 5, 5, true, false, true },
        { "above-minimum", 6, 5, true, false, false },
        { "inactive", 0, 5, false, false, false },
        { "deleted", 0, 5, true, true, false },
    };
    for (const Case &c : cases)
        addStockedProduct(QString::fromLatin1(c.id), c.stock, c.minimum, c.active, c.deleted);
    // Would be low by its numbers, 0 of 5, so only the business filter keeps it out of the count
    // of 3.
    addStockedProduct(QStringLiteral("other-business"), 0, 5, true, false, QStringLiteral("b2"));

    const auto low = awaitTask(lowStockProducts(accessor(), QStringLiteral("b1")));
    ASSERT_TRUE(low.isSuccess());
    QStringList ids;
    for (const db::Product &p : low.value())
        ids << p.id;
    // Ordered by stock: -2, 0, 5. "zero-of-zero" was inserted before "below-zero", so insertion
    // order would not pass here.
    EXPECT_EQ(ids, QStringList({ "below-zero", "zero-of-zero", "at-minimum" }));
    EXPECT_EQ(awaitTask(countLowStockProducts(accessor(), QStringLiteral("b1"))).value(), 3);

    // Twelve low products: the count says 12, the list holds the 10 lowest.
    for (int i = 0; i < 9; ++i)
        addStockedProduct(QStringLiteral("more-%1").arg(i), 10 + i, 100);
    // The three from above plus nine new ones with stocks 10 to 18 under a minimum of 100.
    EXPECT_EQ(awaitTask(countLowStockProducts(accessor(), QStringLiteral("b1"))).value(), 12);
    const auto ten = awaitTask(lowStockProducts(accessor(), QStringLiteral("b1")));
    // Stops the test on a wrong size, since `first()` and `last()` below need a list that is not
    // empty.
    ASSERT_EQ(ten.value().size(), 10);
    EXPECT_EQ(ten.value().first().id, QStringLiteral("below-zero"));
    // Ten lowest stocks: -2, 0, 5 and then 10 to 16. "more-6" has 16; "more-7" and "more-8", with
    // 17 and 18, are the two cut off.
    EXPECT_EQ(ten.value().last().id, QStringLiteral("more-6"));
}

// Money counts as collected when it comes in, not when a debt is made. The credit sale of 10 × 10
// = 100 adds nothing, the payment of 40 against it adds 40 and a cash sale adds 10, so the answer
// is 50 throughout.
TEST_F(DashboardCountsTest, TodayCollectedCountsARealPaymentOnce)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 10);
    // The repository works with the fixture's clock, so the clock is moved before each write: the
    // sale at 9:00, its payment at 10:00, then back to 15:00 for the reads.
    clock.set(today(9, 0));
    TransactionRepository repository(accessor(), clock, ids);
    const Result<QString> credit
        = awaitTask(repository.createCreditSale({ .businessId = QStringLiteral("b1"),
            .customerId = QStringLiteral("c1"),
            .lines = { SaleLineInput { .productId = QStringLiteral("p1"),
                .productName = QStringLiteral("Ürün"),
                .quantity = 10,
                .unitPrice = 10 } },
            .userId = QStringLiteral("u1") }));
    // The sale's id is needed further down to find its credit, so the test cannot go on without
    // it.
    ASSERT_TRUE(credit.isSuccess()) << credit.toString();
    clock.set(today(10, 0));
    const Result<QString> payment
        = awaitTask(repository.createPaymentSale({ .businessId = QStringLiteral("b1"),
            .customerId = QStringLiteral("c1"),
            .userId = QStringLiteral("u1"),
            .amount = 40 }));
    ASSERT_TRUE(payment.isSuccess()) << payment.toString();
    clock.set(today(15, 0));

    // What the ledger wrote for the payment: one "payment" sale, no `payments` row.
    EXPECT_EQ(count(QStringLiteral("payments")), 0);
    // This row is what the 40 is counted from, and it is the reason a matching `payments` row must
    // not add to the sum.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_type = 'payment'")).toInt(),
        1);

    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 10, today(11, 0));
    // The three sales that must not count have amounts of their own, 500, 600 and 700, so a wrong
    // total shows which one slipped in: 550, for example, means the cancelled sale.
    addSale(QStringLiteral("cancelled-cash"), QStringLiteral("cash"), 500, today(11, 0),
        QStringLiteral("cancelled"));
    addSale(QStringLiteral("deleted-cash"), QStringLiteral("cash"), 600, today(11, 0),
        QStringLiteral("completed"), std::nullopt, QStringLiteral("u1"), true);
    addSale(
        QStringLiteral("yesterday-cash"), QStringLiteral("cash"), 700, startOfToday().addSecs(-1));
    EXPECT_DOUBLE_EQ(readAs(true).todayCollected, 40 + 10);

    // The same payment arriving as a `payments` row (an older client, through sync) is not
    // counted a second time.
    const QString creditId
        = scalar(QStringLiteral("SELECT id FROM credits WHERE sale_id = ?"), { credit.value() })
              .toString();
    // Same credit, amount and time as the payment sale above. Adding up both tables would give 90.
    // The date is bound as seconds since the epoch because this raw insert bypasses the typed
    // companions.
    exec(QStringLiteral("INSERT INTO payments (id, user_id, business_id, credit_id, amount, "
                        "payment_date) VALUES ('pay-row', 'u1', 'b1', ?, 40, ?)"),
        { creditId, today(10, 0).toSecsSinceEpoch() });
    EXPECT_DOUBLE_EQ(readAs(true).todayCollected, 40 + 10);
}

// The same ledger is read twice, once without the right to see money and once with it. Without it
// the money fields come back as zero or empty, while product and customer counts, the low stock
// list and the currency are still filled.
TEST_F(DashboardCountsTest, StaffGetCountsAndLowStockButNoMoney)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 120, QStringLiteral("Ayşe"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"), 80, QStringLiteral("Mehmet"));
    // A customer in credit counts among the three customers but is no debtor. The receivable is
    // 120 + 80 = 200; netting this balance would make it 195.
    addCustomer(QStringLiteral("c3"), QStringLiteral("b1"), -5, QStringLiteral("Alacaklı"));
    addStockedProduct(QStringLiteral("p1"), 0, 2);
    addStockedProduct(QStringLiteral("p2"), 9, 2);
    addSale(QStringLiteral("s1"), QStringLiteral("cash"), 30, today(9, 0));
    // Differs from the TRY that b2 answers at the end, so the currency is seen to come from the
    // business's own row.
    exec(QStringLiteral("UPDATE businesses SET currency = 'EUR' WHERE id = 'b1'"));

    const DashboardData staff = readAs(false);
    EXPECT_EQ(staff.totalProducts, 2);
    EXPECT_EQ(staff.totalCustomers, 3);
    EXPECT_EQ(staff.lowStockProducts.size(), 1);
    EXPECT_EQ(staff.currency, QStringLiteral("EUR"));
    EXPECT_EQ(staff.totalReceivable, 0);
    EXPECT_EQ(staff.todayCollected, 0);
    EXPECT_TRUE(staff.recentSales.isEmpty());
    EXPECT_TRUE(staff.debtors.isEmpty());
    EXPECT_TRUE(staff.customerNames.isEmpty());

    const DashboardData owner = readAs(true);
    EXPECT_DOUBLE_EQ(owner.totalReceivable, 200);
    EXPECT_DOUBLE_EQ(owner.todayCollected, 30);
    // Stops here on a wrong size, because the next check indexes the first debtor.
    ASSERT_EQ(owner.debtors.size(), 2);
    EXPECT_EQ(owner.debtors[0].id, QStringLiteral("c1")); // largest balance first
    EXPECT_EQ(owner.recentSales.size(), 1);
    EXPECT_EQ(readAs(false, QStringLiteral("b2")).currency, QStringLiteral("TRY"));
}

// Seven sales go in. The deleted one is skipped and "oldest", at 8:00, is sixth among the rest and
// falls off the end. A cancelled sale does appear here, although it never counts as collected.
TEST_F(DashboardCountsTest, RecentRowsAreTheFiveNewestOfAnyKindWithTheirCustomersNames)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 0, QStringLiteral("Ayşe"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"), 0, QStringLiteral("Mehmet"));
    // Deleted before the sale that names this customer is added, so the name lookup has to reach
    // past the deletion mark.
    exec(QStringLiteral("UPDATE customers SET deleted_at = 1 WHERE id = 'c2'"));
    addSale(QStringLiteral("oldest"), QStringLiteral("cash"), 1, today(8, 0));
    addSale(QStringLiteral("credit"), QStringLiteral("credit"), 2, today(9, 0),
        QStringLiteral("pending"), QStringLiteral("c1"));
    addSale(QStringLiteral("cancelled"), QStringLiteral("credit"), 3, today(10, 0),
        QStringLiteral("cancelled"), QStringLiteral("c2"));
    addSale(QStringLiteral("deleted"), QStringLiteral("cash"), 4, today(10, 30),
        QStringLiteral("completed"), std::nullopt, QStringLiteral("u1"), true);
    addSale(QStringLiteral("refund"), QStringLiteral("refund"), 5, today(11, 0));
    addSale(QStringLiteral("payment"), QStringLiteral("payment"), 6, today(12, 0),
        QStringLiteral("completed"), QStringLiteral("c1"));
    addSale(QStringLiteral("newest"), QStringLiteral("cash"), 7, today(13, 0));

    const DashboardData d = readAs(true);
    QStringList ids;
    for (const db::Sale &s : d.recentSales)
        ids << s.id;
    EXPECT_EQ(ids, QStringList({ "newest", "payment", "refund", "cancelled", "credit" }));
    // A deleted customer's name is still known for its old row.
    EXPECT_EQ(d.customerNames.value(QStringLiteral("c1")), QStringLiteral("Ayşe"));
    EXPECT_EQ(d.customerNames.value(QStringLiteral("c2")), QStringLiteral("Mehmet"));
    // Names are kept once per customer: c1 is on both "payment" and "credit", c2 on "cancelled",
    // and rows without a customer add no entry.
    EXPECT_EQ(d.customerNames.size(), 2);
}

// An order is open until it is delivered or cancelled. For b1 that gives draft, ready, shipped and
// the unknown word, 4 in all; the total adds delivered and cancelled for 6. The deleted order and
// the one of b2 are in neither number.
TEST_F(DashboardCountsTest, OrderAndConflictCountsKeepToTheirBusinessAndOpenRows)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("b2"));
    struct Order
    {
        const char *id;
        const char *status;
        bool deleted;
        const char *business;
        const char *customer;
    };
    const Order orders[] = {
        { "draft", "draft", false, "b1", "c1" },
        { "ready", "ready", false, "b1", "c1" },
        { "shipped", "shipped", false, "b1", "c1" },
        { "delivered", "delivered", false, "b1", "c1" },
        { "cancelled", "cancelled", false, "b1", "c1" },
        // A word the status rule does not know reads as a draft.
        { "unknown", "pending", false, "b1", "c1" },
        { "deleted-draft", "draft", true, "b1", "c1" },
        { "other-business", "draft", false, "b2", "c2" },
    };
    // An empty `QVariant` binds as NULL, which marks the row as live; the 1 stands for a deletion
    // time.
    for (const Order &o : orders)
        exec(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                            "order_number, status, deleted_at) VALUES (?, 'u1', ?, ?, ?, ?, ?)"),
            { QString::fromLatin1(o.id), QString::fromLatin1(o.business),
                QString::fromLatin1(o.customer), QString::fromLatin1(o.id),
                QString::fromLatin1(o.status), o.deleted ? QVariant(1) : QVariant() });
    EXPECT_EQ(awaitTask(countOpenOrders(accessor(), QStringLiteral("b1"))).value(), 4);
    EXPECT_EQ(awaitTask(countOrders(accessor(), QStringLiteral("b1"))).value(), 6);

    // A conflict is open while its `resolution` is NULL. "resolved" has one and "other" belongs to
    // b2, which leaves two.
    for (const auto &[id, business, resolution] :
        { std::tuple { "open-1", "b1", QVariant() }, std::tuple { "open-2", "b1", QVariant() },
            std::tuple { "resolved", "b1", QVariant(QStringLiteral("local")) },
            std::tuple { "other", "b2", QVariant() } })
        exec(QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                            "local_data, server_data, local_version, server_version, resolution) "
                            "VALUES (?, ?, 'customers', 'x', '{}', '{}', 1, 2, ?)"),
            { QString::fromLatin1(id), QString::fromLatin1(business), resolution });
    EXPECT_EQ(awaitTask(countOpenConflicts(accessor(), QStringLiteral("b1"))).value(), 2);

    // A ledger that cannot be read gives a failure and not a count of 0, so a caller can tell "no
    // orders" from "no answer".
    const Result<int> closed = awaitTask(countOpenOrders(closedLedger(), QStringLiteral("b1")));
    EXPECT_TRUE(closed.isFailure());
}

// Both ends of the range are included: the sale at midnight exactly and the one at 15:00, the
// clock's now, count along with the payment at 9:00. The kind of sale does not matter, and a
// pending one counts. Cancelled, deleted, later, yesterday's and a colleague's rows are left out,
// so the answer is 3.
TEST_F(DashboardCountsTest, TodayRecordsAreTheUsersOwnLiveRowsUpToNow)
{
    addSale(QStringLiteral("mine-credit"), QStringLiteral("credit"), 1, today(0, 0),
        QStringLiteral("pending"));
    addSale(QStringLiteral("mine-payment"), QStringLiteral("payment"), 1, today(9, 0));
    addSale(QStringLiteral("mine-at-now"), QStringLiteral("cash"), 1, today(15, 0));
    addSale(QStringLiteral("mine-cancelled"), QStringLiteral("cash"), 1, today(9, 0),
        QStringLiteral("cancelled"));
    addSale(QStringLiteral("mine-deleted"), QStringLiteral("cash"), 1, today(9, 0),
        QStringLiteral("completed"), std::nullopt, QStringLiteral("u1"), true);
    addSale(QStringLiteral("mine-later"), QStringLiteral("cash"), 1, today(16, 0));
    addSale(
        QStringLiteral("mine-yesterday"), QStringLiteral("cash"), 1, startOfToday().addSecs(-1));
    addSale(QStringLiteral("colleague"), QStringLiteral("cash"), 1, today(9, 0),
        QStringLiteral("completed"), std::nullopt, QStringLiteral("u2"));
    EXPECT_EQ(awaitTask(countTodayRecords(
                            accessor(), QStringLiteral("b1"), QStringLiteral("u1"), clock.now()))
                  .value(),
        3);
}

// Three answers have to stay apart: no value when the user has no open day, 0 when a day is open
// with nothing on it, and otherwise the number of different products moved.
TEST_F(DashboardCountsTest, VanItemsAreTheProductLinesOfTheUsersOpenDay)
{
    const auto vanItems = [&](const QString &user) {
        return awaitTask(countVanItems(accessor(), QStringLiteral("b1"), user));
    };
    EXPECT_EQ(vanItems(QStringLiteral("u1")), std::nullopt); // no day open

    exec(QStringLiteral("INSERT INTO van_days (id, user_id, business_id, opened_at, status) "
                        "VALUES ('day-1', 'u1', 'b1', ?, 'open')"),
        { today(7, 0).toSecsSinceEpoch() });
    EXPECT_EQ(vanItems(QStringLiteral("u1")), 0); // open, nothing loaded yet
    // Every movement goes on "day-1" with a quantity of 3. An empty `product` binds NULL, for a
    // line that has only a name.
    const auto move = [&](const QString &id, const QVariant &product, const QString &name,
                          const QString &type, bool deleted = false) {
        exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id, "
                            "product_id, product_name, quantity, type, deleted_at) "
                            "VALUES (?, 'u1', 'b1', 'day-1', ?, ?, 3, ?, ?)"),
            { id, product, name, type, deleted ? QVariant(1) : QVariant() });
    };
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 10);
    addProduct(QStringLiteral("p2"), QStringLiteral("b1"), 10);
    move(QStringLiteral("m1"), QStringLiteral("p1"), QStringLiteral("Çay"), QStringLiteral("load"));
    move(QStringLiteral("m2"), QStringLiteral("p1"), QStringLiteral("Çay"), QStringLiteral("sale"));
    move(QStringLiteral("m3"), QStringLiteral("p2"), QStringLiteral("Şeker"),
        QStringLiteral("load"));
    move(QStringLiteral("m4"), QVariant(), QStringLiteral("Serbest"), QStringLiteral("load"));
    move(
        QStringLiteral("m5"), QVariant(), QStringLiteral("Silinmiş"), QStringLiteral("load"), true);
    // The load and the sale of p1 make one line, p2 a second, and the line with a name but no
    // product a third. The deleted m5 is not counted.
    EXPECT_EQ(vanItems(QStringLiteral("u1")), 3);
    EXPECT_EQ(vanItems(QStringLiteral("u2")), std::nullopt); // another member's day

    // Its movements stay in the table; closing the day alone takes the answer from 3 back to no
    // value.
    exec(QStringLiteral("UPDATE van_days SET status = 'closed', closed_at = ? WHERE id = 'day-1'"),
        { today(14, 0).toSecsSinceEpoch() });
    EXPECT_EQ(vanItems(QStringLiteral("u1")), std::nullopt);
    // Unlike the order count, a failed read is not reported as a failure here: it gives the same
    // empty answer as having no open day.
    EXPECT_EQ(awaitTask(countVanItems(closedLedger(), QStringLiteral("b1"), QStringLiteral("u1"))),
        std::nullopt);
}

/// A backend that answers every REST select with the rows a test gives and records requests.
class ScriptedHandoverBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return session; }
    // Fails on purpose, so a service that took this way instead of a REST select would not get the
    // scripted rows.
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("no rpc"), QStringLiteral("rpc")));
    }
    // The request is recorded before the failure switch is looked at, so failed calls are in the
    // list too. Filters are not applied: the rows come back whatever was asked, which is why the
    // test checks the filters itself.
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        requests.append(request);
        if (fail)
            co_return Failure(AppFailure(QStringLiteral("offline"), QStringLiteral("offline")));
        co_return Success(QJsonValue(rows));
    }

    // Empty until a test signs somebody in, so a new backend starts signed out.
    std::optional<BackendSession> session;
    QJsonArray rows;
    bool fail = false;
    QList<RestRequest> requests;
};

// One row as the backend would send it. A default `QJsonValue()` is a JSON null, so a handover
// with neither time set is still waiting.
QJsonObject handover(const QString &user, const QString &forDate, const QJsonValue &confirmed,
    const QJsonValue &rejected, const QString &createdAt = QStringLiteral("2025-03-20T08:00:00Z"))
{
    return { { QStringLiteral("user_id"), user }, { QStringLiteral("for_date"), forDate },
        { QStringLiteral("confirmed_at"), confirmed }, { QStringLiteral("rejected_at"), rejected },
        { QStringLiteral("created_at"), createdAt } };
}

TEST_F(DashboardCountsTest, CashHandoversAnswerNothingWithoutASessionAndReadTodaysState)
{
    ScriptedHandoverBackend backend;
    CashHandoverService service(&backend, clock);
    // A waiting handover is ready to be served, so the 0 that follows comes from the missing
    // session and not from missing rows.
    backend.rows = { handover(
        QStringLiteral("u2"), QStringLiteral("2025-03-20"), QJsonValue(), QJsonValue()) };
    EXPECT_EQ(awaitTask(service.pendingCount(QStringLiteral("b1"))), 0);
    EXPECT_EQ(awaitTask(service.todayState(QStringLiteral("b1"), QStringLiteral("u1"))),
        KasaTeslimDurumu::bilinmiyor);
    EXPECT_TRUE(backend.requests.isEmpty()) << "nothing is asked without a session";

    // Signed in as u1, the user whose own handovers the pending count has to leave out.
    backend.session = BackendSession { QStringLiteral("u1"), {}, {}, {}, true };
    backend.rows = { handover(QStringLiteral("u2"), QStringLiteral("2025-03-20"), QJsonValue(),
                         QJsonValue()),
        handover(QStringLiteral("u3"), QStringLiteral("2025-03-19"), QJsonValue(), QJsonValue()) };
    // Both rows count, including the one for 19 March: a handover that waits is pending whatever
    // its day.
    EXPECT_EQ(awaitTask(service.pendingCount(QStringLiteral("b1"))), 2);
    ASSERT_EQ(backend.requests.size(), 1);
    QStringList filters;
    // Each filter is flattened to "column op value". A null value is spelled out, since
    // `toString()` on it would leave an empty end.
    for (const RestFilter &f : backend.requests.first().filters)
        filters << f.column + QLatin1Char(' ') + f.op + QLatin1Char(' ')
                + (f.value.isNull() ? QStringLiteral("null") : f.value.toString());
    EXPECT_EQ(filters,
        QStringList({ "business_id eq b1", "confirmed_at is null", "rejected_at is null",
            "user_id neq u1" }));

    // From here on this string hides the fixture's `today()` function, so the function cannot be
    // called by its plain name in the rest of the test.
    const QString today = QStringLiteral("2025-03-20");
    const QString stamp = QStringLiteral("2025-03-20T12:00:00Z");
    struct Case
    {
        const char *name;
        QJsonArray rows;
        KasaTeslimDurumu expected;
    };
    // The rows are handed over unfiltered, so the service has to pick the user's own rows of today
    // itself; the first two cases hold only rows it must pass over. The day may come as a plain
    // date or as a full time stamp. With two handovers today, the one created at 11:00 decides
    // over the one rejected at 09:00.
    const Case cases[] = {
        { "none today",
            { handover(QStringLiteral("u1"), QStringLiteral("2025-03-19"), stamp, QJsonValue()) },
            KasaTeslimDurumu::yapilmadi },
        { "another member's today",
            { handover(QStringLiteral("u2"), today, QJsonValue(), QJsonValue()) },
            KasaTeslimDurumu::yapilmadi },
        { "waiting", { handover(QStringLiteral("u1"), today, QJsonValue(), QJsonValue()) },
            KasaTeslimDurumu::onayBekliyor },
        { "confirmed", { handover(QStringLiteral("u1"), today, stamp, QJsonValue()) },
            KasaTeslimDurumu::onaylandi },
        { "rejected", { handover(QStringLiteral("u1"), today, QJsonValue(), stamp) },
            KasaTeslimDurumu::reddedildi },
        { "a time stamp of today",
            { handover(QStringLiteral("u1"), stamp, QJsonValue(), QJsonValue()) },
            KasaTeslimDurumu::onayBekliyor },
        { "a second handover after a rejected one decides",
            { handover(QStringLiteral("u1"), today, QJsonValue(), stamp,
                  QStringLiteral("2025-03-20T09:00:00Z")),
                handover(QStringLiteral("u1"), today, QJsonValue(), QJsonValue(),
                    QStringLiteral("2025-03-20T11:00:00Z")) },
            KasaTeslimDurumu::onayBekliyor },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same service answers every case, so an answer remembered from the case before would
        // show up here.
        backend.rows = c.rows;
        EXPECT_EQ(
            awaitTask(service.todayState(QStringLiteral("b1"), QStringLiteral("u1"))), c.expected);
    }

    // The session is still there, so this is the failing request on its own. The state becomes
    // `bilinmiyor` and not `yapilmadi`: a failed read must not claim that nothing was handed over.
    backend.fail = true;
    EXPECT_EQ(awaitTask(service.pendingCount(QStringLiteral("b1"))), 0);
    EXPECT_EQ(awaitTask(service.todayState(QStringLiteral("b1"), QStringLiteral("u1"))),
        KasaTeslimDurumu::bilinmiyor);
}

// The balances are 1 + (i × 37) mod 120. Since 37 and 120 share no factor, each value from 1 to
// 120 comes up exactly once: i = 0 gives 1, i = 1 gives 38, and i = 107 gives the largest, 120.
// Without ties the order by balance is fully determined.
TEST_F(DashboardCountsTest, DebtorsComeAPageAtATimeLargestFirstAndEveryDebtorOnce)
{
    // 120 debtors in a shuffled order of balances, with neighbours that are no debtors.
    for (int i = 0; i < 120; ++i)
        addCustomer(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("b1"),
            1 + (i * 37) % 120, QStringLiteral("Borçlu %1").arg(i));
    addCustomer(QStringLiteral("zero"), QStringLiteral("b1"), 0);
    addCustomer(QStringLiteral("credit"), QStringLiteral("b1"), -40);
    addCustomer(QStringLiteral("other"), QStringLiteral("b2"), 500);
    // The largest balance in b1, so it would head the list if the deletion were not respected.
    addCustomer(QStringLiteral("gone"), QStringLiteral("b1"), 900);
    exec(QStringLiteral("UPDATE customers SET deleted_at = 1 WHERE id = 'gone'"));

    const DashboardData home = readAs(true);
    // The count covers all debtors, while the list beside it holds the first page only.
    EXPECT_EQ(home.debtorCount, 120);
    ASSERT_EQ(home.debtors.size(), kDebtorPageSize);
    QVector<DashboardDebtor> all = home.debtors;
    // Starts one page in, because the dashboard read already brought the first. Only an empty page
    // ends the loop, so `debtorsPage` has to answer an offset past the last debtor with an empty
    // list.
    for (int offset = kDebtorPageSize;; offset += kDebtorPageSize) {
        const QVector<DashboardDebtor> page = run([&](db::SqliteConnection &c) {
            return dashboard_sql::debtorsPage(c, QStringLiteral("b1"), offset, kDebtorPageSize);
        });
        if (page.isEmpty())
            break;
        all += page;
    }
    // Checked before `all.first()` is used. Together with the set of ids below it shows that no
    // debtor is repeated or skipped: 120 rows with 120 different ids.
    ASSERT_EQ(all.size(), 120);
    QSet<QString> seen;
    for (qsizetype i = 0; i < all.size(); ++i) {
        seen.insert(all[i].id);
        if (i > 0) {
            EXPECT_GE(all[i - 1].balance, all[i].balance) << i;
        }
    }
    EXPECT_EQ(seen.size(), 120);
    EXPECT_DOUBLE_EQ(all.first().balance, 120);
    EXPECT_EQ(readAs(false).debtorCount, 0) << "staff see no money";
}

TEST_F(DashboardCountsTest, TheHomesListsAndTotalsAreReadOffIndexesInTheirOrder)
{
    // Without these indexes every home load sorted all of the business's sales and walked
    // every customer to find the debtors. The customers' count, the debtors' count and their
    // sum are the kept totals: one search of their table by its key, no walk of the customers.
    run([](db::SqliteConnection &c) { db::SchemaMigrator(c).createQueryIndexes(); });
    addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 50);
    addSale(QStringLiteral("s1"), QStringLiteral("cash"), 30, today(9, 0));
    // Started after the rows are added, so the inserts are not among the recorded statements.
    StatementRecorder recorder;
    run([&](db::SqliteConnection &c) { recorder.start(c); });
    readAs(true);
    run([&](db::SqliteConnection &c) {
        // With a single customer this page is empty, but its statement is recorded all the same,
        // and only the statement matters here.
        dashboard_sql::debtorsPage(c, QStringLiteral("b1"), 50, 50);
        // Stopped before the plans are asked for, so the loop below does not run over a list that
        // its own queries add to.
        recorder.stop(c);
    });
    // The checks in the loop apply only to statements it recognises by their text. These counters
    // make the test fail when a query is reworded or dropped, where it would otherwise pass with
    // nothing checked.
    int salesReads = 0;
    int debtorReads = 0;
    int activeCounts = 0;
    int keptReads = 0;
    for (const QString &sql : recorder.statements) {
        if (sql.contains(QStringLiteral("FROM customer_totals"))) {
            const QString plan = run(
                [&](db::SqliteConnection &c) { return queryPlan(c, sql, QStringLiteral("b1")); });
            // Compared with SQLite's whole plan text, so a second step or a scan fails. The
            // wording is SQLite's own, and a release that phrases plans differently would need
            // this text changed.
            EXPECT_EQ(plan,
                QStringLiteral("SEARCH TABLE customer_totals USING INDEX "
                               "sqlite_autoindex_customer_totals_1 (business_id=?)"));
            ++keptReads;
            continue;
        }
        // Any count or sum taken straight from the customers fails, since its cost grows with the
        // number of customers.
        EXPECT_FALSE(sql.contains(QStringLiteral("FROM customers"))
            && (sql.contains(QStringLiteral("COUNT(")) || sql.contains(QStringLiteral("SUM("))))
            << "a walk of the customers: " << sql.toStdString();
        // Both spellings are looked for, as the table name may be written with or without quotes.
        const bool sales = sql.contains(QStringLiteral("FROM sales"))
            || sql.contains(QStringLiteral("FROM \"sales\""));
        const bool debtors = sql.contains(QStringLiteral("balance > 0"));
        if (!debtors
            && (sql.startsWith(QStringLiteral("SELECT COUNT(*) FROM customers"))
                || sql.startsWith(QStringLiteral("SELECT COUNT(*) FROM products")))) {
            const QString plan = run(
                [&](db::SqliteConnection &c) { return queryPlan(c, sql, QStringLiteral("b1")); });
            // A covering index holds every column the count needs, so the product rows themselves
            // are not read.
            EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX idx_"))) << plan.toStdString();
            ++activeCounts;
            continue;
        }
        // Other statements, such as the one for the currency, are not held to a plan.
        if (!sales && !debtors)
            continue;
        SCOPED_TRACE(sql.toStdString());
        const QString plan
            = run([&](db::SqliteConnection &c) { return queryPlan(c, sql, QStringLiteral("b1")); });
        EXPECT_TRUE(readsOffAnIndex(plan)) << plan.toStdString();
        if (sales) {
            ++salesReads;
            // Today's collections may take the (business, kind, date) index or the reports'
            // covering (business, kind, date, …) one instead.
            EXPECT_TRUE(plan.contains(QStringLiteral("_date (business_id=?"))
                || plan.contains(QStringLiteral("COVERING INDEX idx_sales_report (business_id=?")))
                << plan.toStdString();
        } else {
            ++debtorReads;
            EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX idx_customers_debtors")))
                << plan.toStdString();
        }
    }
    EXPECT_EQ(salesReads, 2) << "the recent rows and today's collections";
    // One from the dashboard read and one from the direct call for the page at offset 50.
    EXPECT_EQ(debtorReads, 2) << "two pages";
    EXPECT_EQ(activeCounts, 1) << "the products";
    EXPECT_EQ(keptReads, 1) << "the customers' kept totals";
}

} // namespace
} // namespace kp::test
