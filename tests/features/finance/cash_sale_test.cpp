// Cash and card sales on the ledger's one write path, and the shared sales query.

#include "features/ledger/ledger_fixture.h"

#include "core/ledger_event_sink.h"
#include "features/auth/guest_mode_service.h"
#include "features/ledger/transaction_repository.h"

#include <gmock/gmock.h>

#include <limits>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

class CashSaleTest : public test::LedgerFixture
{
protected:
    // c2 and px belong to b2 and serve the cases where a sale for b1 names something of another
    // business. The callback reports nobody signed in, so the user of each sale comes from its
    // input.
    CashSaleTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 100);
        addCustomer(QStringLiteral("c2"), QStringLiteral("b2"));
        addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 5);
        addProduct(QStringLiteral("p2"), QStringLiteral("b1"), 10);
        addProduct(QStringLiteral("px"), QStringLiteral("b2"), 10);
        repo.setSignedInUser([] { return std::optional<QString>(); });
    }

    // Without a product id this makes a free line, named "Ürün serbest", that points to no
    // product. The unit is left empty unless a case needs one, which leaves the default to the
    // repository.
    static SaleLineInput line(std::optional<QString> product, double qty, double price,
        std::optional<QString> unit = std::nullopt)
    {
        return { product, QStringLiteral("Ürün ") + product.value_or(QStringLiteral("serbest")),
            qty, price, std::move(unit) };
    }

    // Leaves customer, note and sale id unset. A test that needs one sets it on the returned input
    // before selling.
    static CashSaleInput cashSale(QVector<SaleLineInput> lines,
        const QString &method = QStringLiteral("cash"), const QString &user = QStringLiteral("u1"))
    {
        CashSaleInput in;
        in.businessId = QStringLiteral("b1");
        in.lines = std::move(lines);
        in.paymentMethod = method;
        in.userId = user;
        return in;
    }

    Result<QString> sell(const CashSaleInput &in) { return awaitTask(repo.createCashSale(in)); }

    TransactionRepository repo { accessor(), clock, ids };
};

} // namespace

TEST_F(CashSaleTest, CardSaleWithCustomerWritesSaleItemsAndStockButNoBalance)
{
    // 7 × 12.5 = 87.5 for p1 plus 3 for the free line gives the 90.5 expected below. The quantity
    // of 7 is above the 5 in stock on purpose.
    CashSaleInput in = cashSale(
        { line(QStringLiteral("p1"), 7, 12.5), line(std::nullopt, 1, 3) }, QStringLiteral("card"));
    in.customerId = QStringLiteral("c1");
    in.note = QStringLiteral("Tezgâh");

    const Result<QString> made = sell(in);
    ASSERT_TRUE(made.isSuccess()) << made.toString();

    const auto sales = rows<Sale>();
    ASSERT_EQ(sales.size(), 1);
    const Sale &sale = sales.first();
    EXPECT_EQ(sale.id, made.value());
    EXPECT_EQ(sale.saleType, "cash");
    EXPECT_EQ(sale.status, "completed");
    EXPECT_EQ(sale.paymentStatus, "completed");
    EXPECT_EQ(sale.paymentMethod, "card");
    EXPECT_EQ(sale.customerId, QStringLiteral("c1"));
    EXPECT_EQ(sale.notes, in.note);
    EXPECT_DOUBLE_EQ(sale.totalAmount, 90.5);
    // Paid equals total, so the sale is settled at once and leaves nothing for the customer's
    // balance.
    EXPECT_DOUBLE_EQ(sale.paidAmount, 90.5);
    EXPECT_TRUE(sale.needsSync);
    // Made of the clock's milliseconds and the first four characters of the sale's id. Reading the
    // clock again here works because the test clock has not moved since the sale.
    EXPECT_EQ(sale.saleNumber, QStringLiteral("NAK-%1-%2").arg(clock.nowMs()).arg(sale.id.left(4)));
    EXPECT_EQ(QString::number(clock.nowMs()).size(), 13) << "milliseconds, not seconds";
    EXPECT_EQ(count(QStringLiteral("credits")), 0);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 100) << "a cash sale never owes anything";

    const auto items = rows<SaleItem>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].productId, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(items[0].totalAmount, 87.5);
    EXPECT_EQ(items[1].productId, std::nullopt);
    // No unit was given for the free line, so it is stored with the default.
    EXPECT_EQ(items[1].unit, "adet");

    // Selling more than is in stock is allowed: the shelf count may go below zero.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), -2);
    const auto movements = rows<StockMovement>();
    ASSERT_EQ(movements.size(), 1) << "a free line moves no stock";
    EXPECT_EQ(movements[0].movementType, "OUT");
    // The movement points back to its sale by id and type, which is how a stock change can be
    // traced to its cause.
    EXPECT_EQ(movements[0].referenceId, sale.id);
    EXPECT_EQ(movements[0].referenceType, QStringLiteral("sale"));
}

TEST_F(CashSaleTest, PaymentMethodsAreStoredAsCashUnlessExactlyCard)
{
    // The match is exact and case-sensitive. "CARD", the unknown "havale" and an empty method are
    // not refused but stored as cash, so a misspelt card payment counts as cash in later sums.
    const struct
    {
        QString given;
        const char *stored;
    } cases[] = { { QStringLiteral("card"), "card" }, { QStringLiteral("cash"), "cash" },
        { QStringLiteral("CARD"), "cash" }, { QStringLiteral("havale"), "cash" },
        { QString(), "cash" } };
    for (const auto &c : cases) {
        const Result<QString> made = sell(cashSale({ line(std::nullopt, 1, 1) }, c.given));
        ASSERT_TRUE(made.isSuccess()) << made.toString();
        // Looked up by id because each round of the loop adds another sale to the same table.
        const Sale sale = rows<Sale>(QStringLiteral("id = ?"), { made.value() }).value(0);
        EXPECT_EQ(sale.paymentMethod, c.stored) << qPrintable(c.given);
        // The reading side has to agree with the writing side: the helper says card for just the
        // one value that is stored as card.
        EXPECT_EQ(TransactionRepository::isCardPayment(sale.paymentMethod),
            QLatin1String(c.stored) == QLatin1String("card"));
    }
    EXPECT_FALSE(TransactionRepository::isCardPayment(std::nullopt));
    EXPECT_FALSE(TransactionRepository::isCardPayment(QStringLiteral("Card")));
}

TEST_F(CashSaleTest, GuestSaleStaysLocalButItsItemsAreMarkedAndStockCanBeOff)
{
    // The guest's id alone keeps the sale row from being marked for sync; its item row is marked
    // all the same, so the two flags must not be assumed equal.
    CashSaleInput in = cashSale({ line(QStringLiteral("p1"), 1, 10) }, QStringLiteral("cash"),
        GuestModeService::guestUserId);
    // Switches off both halves of stock keeping: the product's count stays at 5 and no movement
    // row is written.
    in.trackStock = false;
    ASSERT_TRUE(sell(in).isSuccess());
    EXPECT_FALSE(rows<Sale>().value(0).needsSync);
    EXPECT_TRUE(rows<SaleItem>().value(0).needsSync);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 5) << "stock tracking off";
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
}

TEST_F(CashSaleTest, SameLinesTwiceAreTwoSalesButARetriedIdWritesNothing)
{
    // No sale id is given, so each call gets a fresh one and equal contents are not taken for a
    // repeat.
    const CashSaleInput in = cashSale({ line(QStringLiteral("p2"), 1, 4) });
    const Result<QString> first = sell(in);
    const Result<QString> second = sell(in);
    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    EXPECT_NE(first.value(), second.value());
    const auto sales = rows<Sale>();
    ASSERT_EQ(sales.size(), 2);
    // Both sales fall on the same millisecond of the test clock, so only the id part keeps their
    // numbers apart.
    EXPECT_NE(sales[0].saleNumber, sales[1].saleNumber);

    // A caller that does not know whether its first attempt was stored can send it again under the
    // same id. It gets success and the same id back, while the unchanged snapshot shows that no
    // second sale, item or stock change was made.
    CashSaleInput retried = in;
    retried.saleId = first.value();
    const QString before = snapshot();
    const Result<QString> again = sell(retried);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CashSaleTest, RefusedSaleWritesNothingAtAll)
{
    addProduct(QStringLiteral("gone"), QStringLiteral("b1"), 3);
    exec(QStringLiteral("UPDATE products SET deleted_at = 1 WHERE id = 'gone'"));
    // Sold by the box, but the product has no box size: the stock write of the second line
    // fails after the sale, its first item and the first stock change were written.
    addProduct(QStringLiteral("boxless"), QStringLiteral("b1"), 3, QStringLiteral("adet"), 1);
    // NaN compares false with everything, so a test for a price below zero does not catch it; it
    // needs its own case.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The reason is the text of the inner cause. The outer message and code are the same for all
    // the cases, so they cannot show which rule refused the sale. The two cases with a good first
    // line check that a later failure also undoes or prevents what belongs to that line.
    const struct
    {
        const char *name;
        QVector<SaleLineInput> lines;
        std::optional<QString> customer;
        const char *reason;
    } cases[] = {
        { "no lines", {}, std::nullopt, "Satışta en az bir ürün olmalı" },
        { "zero quantity", { line(QStringLiteral("p1"), 0, 5) }, std::nullopt,
            "Ürün miktarı ve fiyatını kontrol edin" },
        { "negative price", { line(QStringLiteral("p1"), 1, -1) }, std::nullopt,
            "Ürün miktarı ve fiyatını kontrol edin" },
        { "price not a number", { line(QStringLiteral("p1"), 1, nan) }, std::nullopt,
            "Ürün miktarı ve fiyatını kontrol edin" },
        { "deleted product after a good line",
            { line(QStringLiteral("p1"), 1, 5), line(QStringLiteral("gone"), 1, 5) }, std::nullopt,
            "Ürün bu işletmede bulunamadı" },
        { "product of another business", { line(QStringLiteral("px"), 1, 5) }, std::nullopt,
            "Ürün bu işletmede bulunamadı" },
        { "customer of another business", { line(QStringLiteral("p1"), 1, 5) },
            QStringLiteral("c2"), "Müşteri bu işletmede bulunamadı" },
        { "stock write fails on the second line",
            { line(QStringLiteral("p1"), 1, 5),
                line(QStringLiteral("boxless"), 1, 5, QStringLiteral("koli")) },
            std::nullopt, "Ürünün koli içi miktarını tanımlayın" },
    };
    for (const auto &c : cases) {
        CashSaleInput in = cashSale(c.lines);
        in.customerId = c.customer;
        // Taken anew for each case and compared after the refusal, so a leftover is blamed on the
        // case that made it.
        const QString before = snapshot();
        const Result<QString> made = sell(in);
        ASSERT_TRUE(made.isFailure()) << c.name;
        EXPECT_EQ(made.failure().message(), "Nakit satış oluşturulamadı") << c.name;
        EXPECT_EQ(made.failure().code(), "create_cash_sale_failed") << c.name;
        // The cause may be a failure of its own or some other error. Its message is used in the
        // first case and its printed form in the second, where the reason can sit among other
        // text; hence the substring match.
        const auto cause = causeAsFailure(made.failure().cause());
        const QString reason = cause ? cause->message() : made.failure().cause().toString();
        EXPECT_THAT(reason.toStdString(), ::testing::HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name << ": nothing of it is written";
    }
    // A price of exactly 0 is a gift, not a fault.
    EXPECT_TRUE(sell(cashSale({ line(QStringLiteral("p1"), 1, 0) })).isSuccess());
}

TEST_F(CashSaleTest, SalesQueryFilters)
{
    // Six sales an hour apart, oldest first: s0 09:00 … s5 14:00.
    const QStringList kinds { "cash", "credit", "cash", "payment", "cash", "credit" };
    QStringList ids;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        ids << id;
        // An empty string here is turned into a null value on insert, so the column holds NULL and
        // not an empty id.
        const QString customer = i % 2 ? QStringLiteral("c1") : QString();
        exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                            "sale_number, sale_type, total_amount, sale_date, status) "
                            "VALUES (?, 'u1', 'b1', ?, ?, ?, 1, ?, ?)"),
            { id, customer.isEmpty() ? QVariant() : QVariant(customer), QStringLiteral("N-") + id,
                kinds[i], local(2025, 3, 20, 9 + i).toSecsSinceEpoch(),
                i == 2 ? QStringLiteral("cancelled") : QStringLiteral("completed") });
    }
    // This sale of another business and the deleted one below are both dated 10:00, inside the
    // ranges asked for later. Losing either filter would make an extra id show up in the results.
    exec(QStringLiteral(
             "INSERT INTO sales (id, user_id, business_id, sale_number, sale_type, "
             "total_amount, sale_date) VALUES ('other', 'u1', 'b2', 'N-o', 'cash', 1, ?)"),
        { local(2025, 3, 20, 10).toSecsSinceEpoch() });
    exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, sale_number, sale_type, "
                        "total_amount, sale_date, deleted_at) "
                        "VALUES ('deleted', 'u1', 'b1', 'N-d', 'cash', 1, ?, 1)"),
        { local(2025, 3, 20, 10).toSecsSinceEpoch() });

    // Clears the limit so that no page size cuts the results; each case then changes only the
    // filters it is about.
    const auto query = [](auto &&adjust) {
        SalesQuery q { .businessId = QStringLiteral("b1"), .limit = std::nullopt };
        adjust(q);
        return q;
    };
    // Expected ids are in order, newest first, so the cases check sorting along with filtering.
    // The page of 2 after skipping 1 drops s5 and gives s4 and s3.
    const struct
    {
        const char *name;
        SalesQuery query;
        QStringList expected;
    } cases[] = {
        { "everything, newest first", query([](SalesQuery &) {}),
            { "s5", "s4", "s3", "s2", "s1", "s0" } },
        { "a page", query([](SalesQuery &q) { q.limit = 2, q.offset = 1; }), { "s4", "s3" } },
        { "an offset without a limit is ignored", query([](SalesQuery &q) { q.offset = 4; }),
            { "s5", "s4", "s3", "s2", "s1", "s0" } },
        { "from and to are inclusive", query([](SalesQuery &q) {
             // Sales at exactly 10:00 (s1) and 12:00 (s3) are both kept, with s2 between them,
             // although it is cancelled: cancelled sales stay in unless left out explicitly.
             q.from = local(2025, 3, 20, 10);
             q.to = local(2025, 3, 20, 12);
         }),
            { "s3", "s2", "s1" } },
        { "toExclusive leaves its own moment out",
            query([](SalesQuery &q) { q.toExclusive = local(2025, 3, 20, 11); }), { "s1", "s0" } },
        { "one customer", query([](SalesQuery &q) { q.customerId = QStringLiteral("c1"); }),
            { "s5", "s3", "s1" } },
        { "one kind", query([](SalesQuery &q) { q.saleType = QStringLiteral("cash"); }),
            { "s4", "s2", "s0" } },
        { "cancelled left out", query([](SalesQuery &q) {
             // The cash sales are s4, s2 and s0; leaving out the cancelled s2 gives s4 and s0.
             q.saleType = QStringLiteral("cash");
             q.excludeCancelled = true;
         }),
            { "s4", "s0" } },
        { "a day of one kind, not cancelled", query([](SalesQuery &q) {
             // An inclusive start with an exclusive end lets neighbouring days meet without
             // counting a sale at the boundary twice. The filters narrow each other: the sale must
             // be in the day, not cancelled, on credit and of c1, which leaves s5 and s1.
             q.from = local(2025, 3, 20);
             q.toExclusive = local(2025, 3, 21);
             q.excludeCancelled = true;
             q.saleType = QStringLiteral("credit");
             q.customerId = QStringLiteral("c1");
         }),
            { "s5", "s1" } },
    };
    for (const auto &c : cases) {
        const auto result = awaitTask(repo.getSales(c.query));
        ASSERT_TRUE(result.isSuccess()) << c.name;
        QStringList got;
        for (const Sale &s : result.value())
            got << s.id;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(CashSaleTest, SalesQueryOnAClosedLedgerFails)
{
    // Shares the clock and ids of the fixture but not its ledger. The error has to come back as a
    // failed result with its own code, not as an empty list that would look like a day without
    // sales.
    TransactionRepository closed(test::closedLedger(), clock, ids);
    const auto result = awaitTask(closed.getSales({ .businessId = QStringLiteral("b1") }));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure().code(), "get_sales_failed");
}
