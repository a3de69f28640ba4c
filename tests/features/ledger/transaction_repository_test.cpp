/*
 * Checks the transaction repository against a SQLite ledger: the tests build sale and payment
 * inputs, run them to the end, then read rows, balances and stock back from the tables. A credit
 * sale raises the customer's balance and can take stock out, a payment lowers the balance, and
 * cancelling or deleting reverses what was done. The tests move the clock by hand, so sale numbers
 * and times can be compared exactly. Refused writes are checked by comparing snapshots taken
 * before and after. Later tests cover the list query's index use, the CSV export, rounding to the
 * kuruş and the upper limit on amounts.
 */
#include "features/ledger/ledger_fixture.h"

#include "core/ledger_event_sink.h"
#include "core/money.h"
#include "database/database_handle.h"
#include "features/auth/guest_mode_service.h"
#include "features/ledger/transaction_csv.h"
#include "features/ledger/transaction_repository.h"
#include "support/log_capture.h"
#include "support/query_plans.h"

#include "database/migrations/schema_migrator.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Keeps both kinds of event in one list, each with a prefix, so a test can check their order as
// well as their number.
class RecordingSink : public LedgerEventSink
{
public:
    void logEventOnce(const QString &name) override { calls << QStringLiteral("once:") + name; }
    void recordReviewTrigger(const QString &moment) override
    {
        calls << QStringLiteral("review:") + moment;
    }
    QStringList calls;
};

// The constructor body runs after the members below exist, so it can both seed the tables and wire
// the repository. The tests start with c1 owing nothing and p1 holding 50.
class TransactionRepositoryTest : public test::LedgerFixture
{
protected:
    TransactionRepositoryTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
        addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 50);
        // The repository gets a pointer, not a copy, so the tests read the events straight from
        // this member.
        repo.setEventSink(&sink);
        // With no user signed in, a stock movement takes the user of the product instead. Tests
        // that need a signed-in user replace this function.
        repo.setSignedInUser([] { return std::optional<QString>(); });
    }

    // The price is for one of the sold unit, so the line total is quantity times price before any
    // conversion: 2 at 10.0 gives 20.0, whether the 2 are pieces or cases.
    static SaleLineInput productLine(const QString &product, double qty, double price,
        std::optional<QString> unit = std::nullopt)
    {
        return { product, QStringLiteral("Ürün ") + product, qty, price, std::move(unit) };
    }
    // A line without a product has nothing to take out of stock, so it changes just the money
    // side. With no unit given, the row is stored with "adet".
    static SaleLineInput freeLine(double qty, double price)
    {
        return { std::nullopt, QStringLiteral("Veresiye"), qty, price, std::nullopt };
    }

    // Leaves the sale id, note, due date and stock tracking at their defaults. A test that cares
    // about one of them sets it on the returned input before selling.
    CreditSaleInput creditSale(QVector<SaleLineInput> lines,
        const QString &customer = QStringLiteral("c1"), const QString &user = QStringLiteral("u1"))
    {
        CreditSaleInput in;
        in.businessId = QStringLiteral("b1");
        in.customerId = customer;
        in.lines = std::move(lines);
        in.userId = user;
        return in;
    }

    PaymentInput payment(double amount, const QString &customer = QStringLiteral("c1"))
    {
        // The braces fill PaymentInput by position, so the order here has to follow the order of
        // its fields.
        return { QStringLiteral("b1"), customer, std::nullopt, QStringLiteral("cash"),
            QStringLiteral("u1"), amount };
    }

    // Both helpers wait for the task to finish, so the tables can be read right after the call. A
    // refused write comes back as a failed Result, which the tests inspect.
    Result<QString> sell(CreditSaleInput in) { return awaitTask(repo.createCreditSale(in)); }
    Result<QString> pay(PaymentInput in) { return awaitTask(repo.createPaymentSale(in)); }

    /// The reason a write gave in its failure's cause.
    static QString causeMessage(const AppException &failure)
    {
        // The repository wraps the reason in a failure of its own, with a message for the
        // operation as a whole. The inner failure's message is wanted here; a cause of another
        // kind is turned into text instead.
        if (auto cause = causeAsFailure(failure.cause()))
            return cause->message();
        return failure.cause().toString();
    }

    // Declared before the repository so that it is built first and destroyed last, and the pointer
    // the repository holds stays valid for the repository's whole life.
    RecordingSink sink;
    TransactionRepository repo { accessor(), clock, ids };
};

} // namespace

// One sale with a stocked line and a free line shows every table a credit sale touches: 2 × 10.0 +
// 1 × 5.5 = 25.5 on the sale, the credit and the balance, while stock drops by the 2 pieces of p1,
// from 50 to 48.
TEST_F(TransactionRepositoryTest, CreditSaleWritesSaleCreditItemsStockAndBalanceOnce)
{
    CreditSaleInput in
        = creditSale({ productLine(QStringLiteral("p1"), 2, 10.0), freeLine(1, 5.5) });
    // A fixed id makes the end of the sale number predictable, since the number closes with the
    // id's first four characters. It also lets the second save below be recognised as the same
    // sale.
    in.saleId = QStringLiteral("abcd1234-0000-4000-8000-000000000000");
    in.note = QStringLiteral("Pazartesi ödeyecek");
    in.dueDate = local(2025, 4, 1);

    const Result<QString> first = sell(in);
    ASSERT_TRUE(first.isSuccess()) << first.toString();
    EXPECT_EQ(first.value(), *in.saleId);

    const auto sales = rows<Sale>();
    ASSERT_EQ(sales.size(), 1);
    const Sale &sale = sales.first();
    EXPECT_EQ(sale.saleType, "credit");
    EXPECT_EQ(sale.status, "pending");
    EXPECT_DOUBLE_EQ(sale.totalAmount, 25.5);
    // Nothing is paid when a credit sale is written. The debt stays open as "pending" on both the
    // sale and its credit.
    EXPECT_DOUBLE_EQ(sale.paidAmount, 0.0);
    EXPECT_EQ(sale.saleNumber, QStringLiteral("VRS-%1-abcd").arg(clock.nowMs()));
    EXPECT_EQ(sale.customerId, QStringLiteral("c1"));
    EXPECT_EQ(sale.notes, in.note);
    EXPECT_EQ(sale.paymentMethod, "cash");
    EXPECT_TRUE(sale.needsSync);
    EXPECT_EQ(sale.saleDate.toSecsSinceEpoch(), clock.nowSeconds());

    const auto credits = rows<Credit>();
    ASSERT_EQ(credits.size(), 1);
    // The credit has an id of its own and points to the sale through saleId, so the two ids must
    // not be mixed up in later lookups.
    EXPECT_NE(credits.first().id, sale.id);
    EXPECT_EQ(credits.first().saleId, sale.id);
    EXPECT_DOUBLE_EQ(credits.first().totalAmount, 25.5);
    EXPECT_DOUBLE_EQ(credits.first().paidAmount, 0.0);
    EXPECT_EQ(credits.first().status, "pending");
    EXPECT_EQ(credits.first().dueDate, in.dueDate);
    EXPECT_EQ(credits.first().description, in.note);

    const auto items = rows<SaleItem>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].productId, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(items[0].totalAmount, 20.0);
    EXPECT_EQ(items[1].productId, std::nullopt);
    EXPECT_EQ(items[1].productName, "Veresiye");
    EXPECT_EQ(items[1].unit, "adet");
    EXPECT_DOUBLE_EQ(items[1].totalAmount, 5.5);
    EXPECT_DOUBLE_EQ(items[1].taxRate, 18.0);

    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 25.5);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 48);
    const auto movements = rows<StockMovement>();
    // Two lines were sold but one movement is written, because the free line names no product.
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].movementType, "OUT");
    EXPECT_DOUBLE_EQ(movements[0].quantity, 2);
    EXPECT_EQ(movements[0].referenceType, QStringLiteral("sale"));
    EXPECT_EQ(movements[0].referenceId, sale.id);
    EXPECT_EQ(movements[0].notes, QStringLiteral("Satış"));
    EXPECT_EQ(movements[0].unitPrice, 10.0);
    EXPECT_EQ(movements[0].userId, "owner-of-p1") << "nobody signed in: the product's user";
    EXPECT_EQ(sink.calls, QStringList({ "once:ilk_veresiye", "once:ilk_islem", "review:kayit" }));

    // The form saves again with the same id (a lost answer, a second press).
    const QString before = snapshot();
    // Moving the clock means a second write would get a new sale number and could not be stopped
    // by a clash of numbers. The repeat has to be recognised by the sale id alone.
    clock.advance(1000);
    const Result<QString> again = sell(in);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), *in.saleId);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(sink.calls.size(), 3) << "a retry that wrote nothing is no new record moment";
}

// The sale number is made of the time and the first four characters of the id, so within one
// instant those characters are all that keeps two numbers apart. The first four cases differ there
// and are written; the fifth repeats "cafe" and must fail.
TEST_F(TransactionRepositoryTest, SalesInOneInstantAreWrittenUnlessTheirNumbersClash)
{
    // The clock does not move in this test: every write below falls in one millisecond.
    struct Case
    {
        const char *name;
        std::optional<QString> saleId;
        bool written;
    };
    const Case cases[] = {
        { "a new id made here", std::nullopt, true },
        { "another new id made here", std::nullopt, true },
        { "a caller's id with its own start",
            QStringLiteral("beef0000-0000-4000-8000-000000000001"), true },
        { "a caller's id with another start",
            QStringLiteral("cafe0000-0000-4000-8000-000000000002"), true },
        // Same first four characters as the case before, so the same document number: the
        // schema keeps numbers unique, and the clash is a failure, not a silent success.
        { "a caller's id that clashes", QStringLiteral("cafe1111-0000-4000-8000-000000000003"),
            false },
    };
    int sales = 0;
    double balance = 0;
    for (const Case &c : cases) {
        CreditSaleInput in = creditSale({ freeLine(1, 10.0) });
        in.saleId = c.saleId;
        // Taken anew for each case, because the cases before it have already added rows.
        const QString before = snapshot();
        const Result<QString> result = sell(in);
        if (c.written) {
            ASSERT_TRUE(result.isSuccess()) << c.name << ": " << result.toString();
            ++sales;
            balance += 10.0;
            if (c.saleId) {
                EXPECT_EQ(result.value(), *c.saleId) << c.name;
            }
        } else {
            ASSERT_TRUE(result.isFailure()) << c.name;
            EXPECT_EQ(result.failure().message(), "Veresiye satışı oluşturulamadı") << c.name;
            EXPECT_EQ(result.failure().code(), "create_credit_sale_failed") << c.name;
            EXPECT_EQ(snapshot(), before) << c.name << ": nothing of it is written";
        }
        // Checked after the refused case too, where both running totals stay put: four sales and a
        // balance of 40 at the end.
        EXPECT_EQ(count(QStringLiteral("sales")), sales) << c.name;
        EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), balance) << c.name;
    }
    // Confirms that the sales really share one time, without which the numbers would differ by
    // their time part and the clash would prove nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT sale_date) FROM sales")).toInt(), 1);
}

// A payment may exceed the debt: 25.5 − 40 leaves −14.5, a credit in the customer's favour. It is
// stored as a completed row in the sales table, with neither a credit nor a payments row.
TEST_F(TransactionRepositoryTest, PaymentAfterTheSaleLowersTheBalanceBelowZero)
{
    ASSERT_TRUE(sell(creditSale({ productLine(QStringLiteral("p1"), 2, 10.0), freeLine(1, 5.5) }))
                    .isSuccess());
    clock.advance(60'000);
    PaymentInput in = payment(40.0);
    // A "transfer" is stored as "cash", while "card", tried at the end, is kept as it is.
    in.paymentMethod = QStringLiteral("transfer");
    in.note = QStringLiteral("Elden");
    const Result<QString> paid = pay(in);
    ASSERT_TRUE(paid.isSuccess()) << paid.toString();

    const auto sale = rows<Sale>(QStringLiteral("id = ?"), { paid.value() }).value(0);
    EXPECT_TRUE(sale.saleNumber.startsWith(QStringLiteral("ODM-%1-").arg(clock.nowMs())));
    // Section 2 is what follows the second dash, here the first four characters of the payment's
    // own id.
    EXPECT_EQ(sale.saleNumber.section(QLatin1Char('-'), 2), paid.value().left(4));
    EXPECT_EQ(sale.saleType, "payment");
    EXPECT_EQ(sale.status, "completed");
    EXPECT_EQ(sale.paymentMethod, "cash");
    EXPECT_DOUBLE_EQ(sale.totalAmount, 40.0);
    EXPECT_DOUBLE_EQ(sale.paidAmount, 40.0);
    EXPECT_EQ(sale.notes, QStringLiteral("Elden"));
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), -14.5);
    EXPECT_EQ(count(QStringLiteral("credits")), 1) << "a payment writes no credit";
    EXPECT_EQ(count(QStringLiteral("payments")), 0);
    // The sale before reported three events, so these are the payment's own. The name "ilk_islem"
    // is reported a second time: the repository passes it on at each write and leaves the "once"
    // to the sink.
    EXPECT_EQ(sink.calls.mid(3), QStringList({ "once:ilk_islem", "review:tahsilat" }));

    in.paymentMethod = QStringLiteral("card");
    const Result<QString> card = pay(in);
    EXPECT_EQ(
        rows<Sale>(QStringLiteral("id = ?"), { card.value() }).value(0).paymentMethod, "card");
}

TEST_F(TransactionRepositoryTest, CancellingReturnsStockAndBalanceOnlyOnce)
{
    // Stock of 1 against a sale of 3 shows that a shortage does not block the sale. It runs 1 − 3
    // = −2, and cancelling brings it back to 1.
    addProduct(QStringLiteral("p3"), QStringLiteral("b1"), 1);
    const Result<QString> sold = sell(creditSale({ productLine(QStringLiteral("p3"), 3, 4.0) }));
    ASSERT_TRUE(sold.isSuccess());
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p3")), -2) << "stock may go below zero";
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 12.0);

    clock.advance(5000);
    const Result<> cancelled = awaitTask(repo.cancelSale(sold.value()));
    ASSERT_TRUE(cancelled.isSuccess()) << cancelled.toString();
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p3")), 1);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 0);
    // The return has a reference type of its own, "sale_cancel", which tells it from the sale's
    // movement although both carry the same sale id.
    const auto back = rows<StockMovement>(QStringLiteral("reference_type = 'sale_cancel'"));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].movementType, "IN");
    EXPECT_DOUBLE_EQ(back[0].convertedQuantity, 3);
    EXPECT_EQ(back[0].referenceId, sold.value());
    // The sale price was 4.0, so the 6.0 here cannot have been copied from the sold line.
    EXPECT_EQ(back[0].unitPrice, 6.0) << "an incoming movement is valued at the purchase price";
    EXPECT_EQ(back[0].notes, QStringLiteral("Satış iptali — mal geri geldi"));
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 2) << "the OUT movement stays";
    const Sale sale = rows<Sale>().value(0);
    EXPECT_EQ(sale.status, "cancelled");
    EXPECT_EQ(sale.updatedAt.toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_EQ(rows<Credit>().value(0).status, "cancelled");

    const QString before = snapshot();
    const Result<> twice = awaitTask(repo.cancelSale(sold.value()));
    ASSERT_TRUE(twice.isFailure());
    // A second cancel has to be refused rather than quietly accepted, or the stock and the balance
    // would be returned twice. The snapshot below shows that not even updatedAt changes.
    EXPECT_TRUE(twice.failure().hasCode(QStringLiteral("already_cancelled")));
    EXPECT_EQ(twice.failure().message(), "Bu satış zaten iptal edilmiş");
    EXPECT_EQ(snapshot(), before);
}

// Reversal works on the kind of sale: cancelling a payment adds its 40 back, from −40 to 0, and
// touches no stock.
TEST_F(TransactionRepositoryTest, CancellingAPaymentRaisesTheBalanceAgain)
{
    const Result<QString> paid = pay(payment(40.0));
    ASSERT_TRUE(paid.isSuccess());
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), -40);
    ASSERT_TRUE(awaitTask(repo.cancelSale(paid.value())).isSuccess());
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 0);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
}

TEST_F(TransactionRepositoryTest, DeletingCancelsThenHidesTheSaleAndKeepsTheLedgerRule)
{
    // Both columns are set because cancelling rebuilds the balance from the opening balance and
    // the rows. With the balance alone changed, the 100 would be lost at the first rebuild.
    exec(QStringLiteral("UPDATE customers SET opening_balance = 100, balance = 100"));
    const Result<QString> kept = sell(creditSale({ freeLine(1, 30) }));
    clock.advance(10);
    const Result<QString> gone = sell(creditSale({ productLine(QStringLiteral("p1"), 5, 2.0) }));
    clock.advance(10);
    ASSERT_TRUE(pay(payment(20)).isSuccess());
    ASSERT_TRUE(kept.isSuccess() && gone.isSuccess());
    // 100 opening + 30 + 10 (5 × 2.0) − 20 paid = 120.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 120);

    clock.advance(1000);
    const Result<> deleted = awaitTask(repo.deleteSale(gone.value()));
    ASSERT_TRUE(deleted.isSuccess()) << deleted.toString();
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 110) << "100 + 30 − 20";
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 50);
    // The row is still there after the delete: deleting sets deletedAt and keeps the data, and the
    // items and the credit are marked along with the sale.
    const Sale sale = rows<Sale>(QStringLiteral("id = ?"), { gone.value() }).value(0);
    EXPECT_EQ(sale.status, "cancelled");
    EXPECT_EQ(sale.deletedAt.value_or(QDateTime()).toSecsSinceEpoch(), clock.nowSeconds());
    for (const auto &item : rows<SaleItem>(QStringLiteral("sale_id = ?"), { gone.value() })) {
        EXPECT_EQ(item.deletedAt.value_or(QDateTime()).toSecsSinceEpoch(), clock.nowSeconds());
        // The items stay flagged for upload so that the deletion reaches the other side as well.
        EXPECT_TRUE(item.needsSync);
    }
    const Credit credit = rows<Credit>(QStringLiteral("sale_id = ?"), { gone.value() }).value(0);
    EXPECT_EQ(credit.deletedAt.value_or(QDateTime()).toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_EQ(credit.status, "cancelled");

    // A sale cancelled before is only hidden: no second return of stock or balance.
    const Result<QString> third = sell(creditSale({ productLine(QStringLiteral("p1"), 1, 7.0) }));
    ASSERT_TRUE(awaitTask(repo.cancelSale(third.value())).isSuccess());
    // Counted after the cancellation, which has already written its return movement, so any
    // increase would come from the delete.
    const int movements = count(QStringLiteral("stock_movements"));
    ASSERT_TRUE(awaitTask(repo.deleteSale(third.value())).isSuccess());
    EXPECT_EQ(count(QStringLiteral("stock_movements")), movements);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 50);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 110);
}

TEST_F(TransactionRepositoryTest, OnlyWhatASaleTookOutOfStockComesBack)
{
    // p1 holds 50. Three sales of 2 pieces that took nothing out of stock: one written without
    // stock tracking (an order delivery, a quick entry amount), one written before stock
    // movements existed, one made by delivering an order. Cancelling or deleting any of them
    // must leave the stock at 50, whatever the sale's age.
    CreditSaleInput untracked = creditSale({ productLine(QStringLiteral("p1"), 2, 10.0) });
    // The line names p1 like any other, yet neither the sale nor its cancellation writes a
    // movement.
    untracked.trackStock = false;
    const Result<QString> fresh = sell(untracked);
    ASSERT_TRUE(fresh.isSuccess()) << fresh.toString();
    for (const QString &id : { QStringLiteral("old1"), QStringLiteral("old2") }) {
        run([id](SqliteConnection &c) {
            // These rows go straight into the tables, past the repository, which gives sales that
            // have a product line but no stock movement behind them.
            AppDatabase::insertSale(c,
                SalesCompanion::insert(id, "u1", "b1", "VRS-" + id, "credit", 20,
                    { .customerId = QStringLiteral("c1"), .status = QStringLiteral("pending") }));
            AppDatabase::insertSaleItem(c,
                SaleItemsCompanion::insert(id + "-i", "u1", "b1", id, "Ürün p1", 2, 10, 20,
                    { .productId = QStringLiteral("p1") }));
        });
    }
    // Three sales of 20 each. The two inserted by hand did not pass through the repository, so the
    // balance is brought in line with them here.
    exec(QStringLiteral("UPDATE customers SET balance = 60"));
    // Ties old2 to a delivered order, the third origin named above. old1 stays without an order,
    // so both kinds of older sale are covered.
    run([](SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                                 "order_number, status, sale_id) VALUES ('o1', 'u1', 'b1', 'c1', "
                                 "'SIP-1', 'delivered', 'old2')"));
    });
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 50);

    ASSERT_TRUE(awaitTask(repo.cancelSale(fresh.value())).isSuccess());
    ASSERT_TRUE(awaitTask(repo.cancelSale(QStringLiteral("old1"))).isSuccess());
    ASSERT_TRUE(awaitTask(repo.deleteSale(QStringLiteral("old2"))).isSuccess());
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 50);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 0)
        << "the balances are reversed all the same";
}

// Quantities are converted before they reach the stock. Two cases of 12 and one dozen take 24 + 12
// = 36 pieces, leaving 64, and 500 gr takes 0.5 from a product kept in kg, leaving 9.5.
TEST_F(TransactionRepositoryTest, CasesAndDozensAreConvertedIntoTheProductsUnit)
{
    addProduct(QStringLiteral("box12"), QStringLiteral("b1"), 100, QStringLiteral("adet"), 12);
    addProduct(QStringLiteral("kg"), QStringLiteral("b1"), 10, QStringLiteral("kg"));
    const Result<QString> sold = sell(creditSale({
        productLine(QStringLiteral("box12"), 2, 120.0, QStringLiteral("KOLI")),
        productLine(QStringLiteral("box12"), 1, 10.0, QStringLiteral("düzine")),
        productLine(QStringLiteral("kg"), 500, 0.1, QStringLiteral("gr")),
    }));
    ASSERT_TRUE(sold.isSuccess()) << sold.toString();
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("box12")), 100 - 24 - 12);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("kg")), 9.5);
    EXPECT_EQ(rows<SaleItem>().value(0).unit, "KOLI") << "the line keeps the unit it was sold in";

    ASSERT_TRUE(awaitTask(repo.cancelSale(sold.value())).isSuccess());
    // The return has to use the converted amounts. Giving back the sold figures, 2 and 1, would
    // leave 67 instead of 100.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("box12")), 100);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("kg")), 10);
}

TEST_F(TransactionRepositoryTest,
    GuestRowsStayLocalButStockMovementsAreMarkedAndAStockOrBalanceIsNoEdit)
{
    // The flags are cleared first, so a 0 at the end means that the sale did not set them.
    exec(QStringLiteral("UPDATE customers SET needs_sync = 0"));
    exec(QStringLiteral("UPDATE products SET needs_sync = 0"));
    ASSERT_TRUE(sell(creditSale({ productLine(QStringLiteral("p1"), 1, 3) }, QStringLiteral("c1"),
                         GuestModeService::guestUserId))
                    .isSuccess());
    EXPECT_FALSE(rows<Sale>().value(0).needsSync);
    EXPECT_FALSE(rows<Credit>().value(0).needsSync);
    EXPECT_FALSE(rows<SaleItem>().value(0).needsSync);
    // The movement is the exception: it is marked for upload even though the sale it belongs to is
    // not.
    EXPECT_TRUE(rows<StockMovement>().value(0).needsSync);
    // The balance is derived from the sales and the stock from the movements: neither the
    // customer row nor the product row is an edit to upload.
    EXPECT_EQ(scalar(QStringLiteral("SELECT needs_sync FROM customers")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT needs_sync FROM products")).toInt(), 0);

    PaymentInput in = payment(1);
    in.userId = GuestModeService::guestUserId;
    const Result<QString> paid = pay(in);
    EXPECT_FALSE(rows<Sale>(QStringLiteral("id = ?"), { paid.value() }).value(0).needsSync);
}

// The signed-in user wins over both the product's user and the "u1" given in the sale input.
TEST_F(TransactionRepositoryTest, StockMovementsCarryTheSignedInUser)
{
    repo.setSignedInUser([] { return std::optional<QString>(QStringLiteral("signed-in")); });
    ASSERT_TRUE(sell(creditSale({ productLine(QStringLiteral("p1"), 1, 3) })).isSuccess());
    EXPECT_EQ(rows<StockMovement>().value(0).userId, "signed-in");
}

TEST_F(TransactionRepositoryTest, NoteEditChangesOnlyTheSaleAndNeedsAKnownSale)
{
    CreditSaleInput in = creditSale({ freeLine(1, 5) });
    in.note = QStringLiteral("ilk not");
    const Result<QString> sold = sell(in);
    clock.advance(3000);
    // The empty text must be stored as a value: a missing note would not compare equal to it
    // below.
    ASSERT_TRUE(awaitTask(repo.updateSaleNote(sold.value(), QString())).isSuccess());
    const Sale sale = rows<Sale>().value(0);
    EXPECT_EQ(sale.notes, QString()) << "an empty note is stored as an empty text";
    EXPECT_EQ(sale.updatedAt.toSecsSinceEpoch(), clock.nowSeconds());
    // The credit copied the note when the sale was written. Later edits do not reach that copy.
    EXPECT_EQ(rows<Credit>().value(0).description, QStringLiteral("ilk not"));

    const Result<> unknown = awaitTask(repo.updateSaleNote(QStringLiteral("nope"), QString()));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_TRUE(unknown.failure().hasCode(QStringLiteral("not_found")));
    EXPECT_EQ(unknown.failure().message(), "Satış bulunamadı");
}

TEST_F(TransactionRepositoryTest, ReadsASaleWithItsLiveItemsAndPagesOfSales)
{
    const Result<QString> sold
        = sell(creditSale({ productLine(QStringLiteral("p1"), 1, 3), freeLine(1, 2) }));
    // Marks the free line as deleted, the one without a product, so that one of the two items is
    // left to read.
    exec(QStringLiteral("UPDATE sale_items SET deleted_at = 1 WHERE product_id IS NULL"));
    const Result<SaleWithItems> detail = awaitTask(repo.getSaleWithItems(sold.value()));
    ASSERT_TRUE(detail.isSuccess());
    EXPECT_EQ(detail.value().sale.id, sold.value());
    ASSERT_EQ(detail.value().items.size(), 1);
    EXPECT_EQ(detail.value().items[0].productId, QStringLiteral("p1"));

    const Result<SaleWithItems> missing = awaitTask(repo.getSaleWithItems(QStringLiteral("x")));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.failure().hasCode(QStringLiteral("not_found")));
    // An unknown id is handled in two ways: getSaleWithItems fails with "not_found", while getSale
    // succeeds with an empty value, so its callers must check the optional too.
    const Result<std::optional<Sale>> none = awaitTask(repo.getSale(QStringLiteral("x")));
    ASSERT_TRUE(none.isSuccess());
    EXPECT_EQ(none.value(), std::nullopt);
    EXPECT_EQ(awaitTask(repo.getSale(sold.value())).value().value().id, sold.value());

    for (int i = 0; i < 4; ++i) {
        clock.advance(1000);
        ASSERT_TRUE(pay(payment(1)).isSuccess());
    }
    // Four payments and one credit sale exist. The kind filter leaves four rows, so a page of 3
    // leaves 1 for the next; unfiltered, the second page would hold 2.
    SalesQuery q {
        .businessId = QStringLiteral("b1"), .limit = 3, .saleType = QStringLiteral("payment")
    };
    const auto page1 = awaitTask(repo.getSales(q));
    ASSERT_EQ(page1.value().size(), 3);
    EXPECT_GT(page1.value()[0].saleDate, page1.value()[2].saleDate) << "newest first";
    q.offset = 3;
    EXPECT_EQ(awaitTask(repo.getSales(q)).value().size(), 1);
}

TEST_F(TransactionRepositoryTest, EveryPageOfTheListIsReadOffADateIndexAndStopsAtThePage)
{
    // Without a (business, …, date) index each page sorted all of the business's sales.
    run([](SqliteConnection &c) { SchemaMigrator(c).createQueryIndexes(); });
    const QDateTime day(QDate(2025, 3, 20), QTime(0, 0), Qt::UTC);
    struct Case
    {
        const char *name;
        SalesQuery query;
    };
    const QList<Case> cases {
        { "the business", { .businessId = QStringLiteral("b1") } },
        { "a later page", { .businessId = QStringLiteral("b1"), .offset = 40 } },
        { "one customer",
            { .businessId = QStringLiteral("b1"), .customerId = QStringLiteral("c1") } },
        { "one kind",
            { .businessId = QStringLiteral("b1"), .saleType = QStringLiteral("payment") } },
        { "one day without cancelled rows",
            { .businessId = QStringLiteral("b1"),
                .from = day,
                .toExclusive = day.addDays(1),
                .excludeCancelled = true } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::StatementRecorder recorder;
        // Started just before the read and stopped right after it, so the statements recorded are
        // those of this one getSales call.
        run([&](SqliteConnection &conn) { recorder.start(conn); });
        ASSERT_TRUE(awaitTask(repo.getSales(c.query)).isSuccess());
        run([&](SqliteConnection &conn) { recorder.stop(conn); });
        int salesReads = 0;
        for (const QString &sql : recorder.statements) {
            // Both spellings of the table name are accepted, with and without quotes. Other
            // statements have no plan of interest.
            if (!sql.contains(QStringLiteral("FROM sales"))
                && !sql.contains(QStringLiteral("FROM \"sales\"")))
                continue;
            const QString plan = run([&](SqliteConnection &conn) {
                return test::queryPlan(conn, sql, QStringLiteral("b1"));
            });
            EXPECT_TRUE(test::readsOffAnIndex(plan)) << plan.toStdString();
            // SQLite's plan names the index followed by its constraints, so this matches an index
            // whose name ends in "_date" and which is entered by business.
            EXPECT_TRUE(plan.contains(QStringLiteral("_date (business_id=?")))
                << plan.toStdString();
            ++salesReads;
        }
        // Without this count, a filter above that matched nothing would let the case pass
        // unchecked. It also rules out a second read of the table for the same page.
        EXPECT_EQ(salesReads, 1);
    }
}

TEST_F(TransactionRepositoryTest, TheExportWrittenOnTheDatabaseThreadIsTheFileOfTheListsRows)
{
    // The file is made from the rows' columns in one pass; it must be the file the records of
    // the same rows give, for every filter the list has.
    addCustomer(QStringLiteral("c2"), QStringLiteral("b1"));
    // Gives six sales and six payments, written in turn, so the sales get odd row ids and the
    // payments even ones. The sales of rounds 0 and 3 belong to c2; the payments all go to c1.
    for (int i = 0; i < 6; ++i) {
        clock.advance(i % 2 == 0 ? 3600 : 26 * 3600); // some rows share a day, some do not
        ASSERT_TRUE(sell(creditSale({ freeLine(1, 10 + i) },
                             i % 3 == 0 ? QStringLiteral("c2") : QStringLiteral("c1")))
                        .isSuccess());
        ASSERT_TRUE(pay(payment(1.5 + i)).isSuccess());
    }
    exec(QStringLiteral("UPDATE sales SET notes = '=1;\"2\"' WHERE rowid = 3"));
    // A deleted row must be left out, or kept, by both ways of making the file alike.
    exec(QStringLiteral("UPDATE sales SET deleted_at = 1 WHERE rowid = 4"));
    // Texts a spreadsheet would misread and amounts off the kuruş (older rows, imports): the
    // file writes them as the records do.
    exec(QStringLiteral("UPDATE sales SET total_amount = 0.125, paid_amount = -0.004, "
                        "notes = 'satır' || char(10) || 'bir @x' WHERE rowid = 1"));
    // 1.005 and the 2.675 further down are stored slightly below their written value, so a file
    // that rounds in a different way than the records shows a different last digit. Negative
    // amounts near zero, such as −0.004, test the sign of a rounded zero.
    exec(QStringLiteral("UPDATE sales SET total_amount = 1.005, paid_amount = -12.5, "
                        "sale_number = '+\"N\"', notes = char(9) || 'Çağrı;' WHERE rowid = 2"));
    // 1e-7 would appear in exponent form if it were written without a fixed number of decimals.
    exec(QStringLiteral("UPDATE sales SET total_amount = 99999999999.99, paid_amount = 1e-7, "
                        "notes = '-' WHERE rowid = 5"));
    exec(QStringLiteral("UPDATE sales SET total_amount = -0.001, paid_amount = 2.675, "
                        "notes = '@' WHERE rowid = 6"));
    struct Case
    {
        const char *name;
        TransactionCsvFilter filter;
    };
    const QList<Case> cases {
        { "the business", { QStringLiteral("b1"), std::nullopt, std::nullopt } },
        { "one customer", { QStringLiteral("b1"), QStringLiteral("c2"), std::nullopt } },
        { "one kind", { QStringLiteral("b1"), std::nullopt, QStringLiteral("payment") } },
        { "another business", { QStringLiteral("b2"), std::nullopt, std::nullopt } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = awaitTask(repo.getSales({ .businessId = c.filter.businessId,
            .limit = std::nullopt,
            .customerId = c.filter.customerId,
            .saleType = c.filter.saleType }));
        ASSERT_TRUE(rows.isSuccess());
        for (const QString &language : { QStringLiteral("tr"), QStringLiteral("en") }) {
            const QByteArray expected = transactionsCsv(rows.value(), language);
            const QByteArray written = run(
                [&](SqliteConnection &conn) { return transactionsCsv(conn, c.filter, language); });
            EXPECT_EQ(written, expected) << language.toStdString();
        }
    }
}

TEST_F(TransactionRepositoryTest, AClosedDatabaseIsAFailureOfTheOperation)
{
    // Waiting matters: the sale must meet a database that is already closed, not one still
    // closing.
    executor.close().waitForFinished();
    const Result<QString> r = sell(creditSale({ freeLine(1, 1) }));
    ASSERT_TRUE(r.isFailure());
    EXPECT_TRUE(r.failure().hasCode(QStringLiteral("create_credit_sale_failed")));
    // The outer code names the operation that failed, while the database's own message stays
    // readable in the cause.
    EXPECT_EQ(causeMessage(r.failure()), "Veritabanı henüz başlatılmadı");
}

TEST_F(TransactionRepositoryTest, EveryWrittenAmountIsRoundedToTheKurus)
{
    // 0.1 + 0.2 − 0.3 is 5.55e-17 in doubles; the ledger keeps kuruş, so nothing is left.
    ASSERT_TRUE(sell(creditSale({ freeLine(1, 0.1) })).isSuccess());
    ASSERT_TRUE(sell(creditSale({ freeLine(1, 0.2) })).isSuccess());
    const Result<QString> paid = pay(payment(0.3));
    ASSERT_TRUE(paid.isSuccess());
    // Compared for exact equality on purpose, since a tolerance could hide the very remainder this
    // test looks for. A negative zero equals 0.0, which is why the sign is checked separately.
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), 0.0);
    EXPECT_FALSE(std::signbit(balanceOf(QStringLiteral("c1")))) << "never a negative zero";

    // Half a kilo at 12,35 is 6,175: the line and the sale are written as 6,18, and a typed
    // 10,005 is taken as the 10,01 the user meant, not as its binary neighbour 10,00499….
    const Result<QString> half
        = sell(creditSale({ productLine(QStringLiteral("p1"), 0.5, 12.35) }));
    ASSERT_TRUE(half.isSuccess());
    EXPECT_EQ(rows<Sale>(QStringLiteral("id = ?"), { half.value() }).value(0).totalAmount, 6.18);
    EXPECT_EQ(
        rows<SaleItem>(QStringLiteral("sale_id = ?"), { half.value() }).value(0).totalAmount, 6.18);
    EXPECT_EQ(
        rows<Credit>(QStringLiteral("sale_id = ?"), { half.value() }).value(0).totalAmount, 6.18);
    const Result<QString> tie = pay(payment(10.005));
    ASSERT_TRUE(tie.isSuccess());
    EXPECT_EQ(rows<Sale>(QStringLiteral("id = ?"), { tie.value() }).value(0).totalAmount, 10.01);
    // 0 + 6.18 − 10.01 = −3.83. Cancelling the payment of 10.01 below brings it back to 6.18.
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), -3.83);

    // A rebuild (here after a cancellation) rounds the sum of the rows as well.
    ASSERT_TRUE(awaitTask(repo.cancelSale(tie.value())).isSuccess());
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), 6.18);
    // 0.004 rounds to 0.00, and a payment of nothing is refused.
    EXPECT_TRUE(pay(payment(0.004)).isFailure()) << "less than a kuruş is no payment";
}

TEST_F(TransactionRepositoryTest, AmountsOfATrillionOrMoreAreRefusedAndWriteNothing)
{
    // The opening balance is raised along with the balance so that the two agree. At 900 billion,
    // a sale of 200 billion is fine as an amount but takes the balance to 1.1 trillion.
    exec(QStringLiteral("UPDATE customers SET balance = 900000000000, opening_balance = "
                        "900000000000 WHERE id = 'c1'"));
    struct Case
    {
        const char *name;
        std::function<Result<QString>()> write;
    };
    // At this size neighbouring doubles are 0.125 apart, so adding 0.01 changes nothing and the
    // sum is exactly 1e15. Kuruş can no longer be told apart there.
    const double kurusLost = 1e15 + 0.01;
    const Case cases[] = {
        { "unit price of a trillion", [&] { return sell(creditSale({ freeLine(1, 1e12) })); } },
        { "1e15 + 0.01", [&] { return sell(creditSale({ freeLine(1, kurusLost) })); } },
        { "line of a million at a million",
            [&] { return sell(creditSale({ productLine(QStringLiteral("p1"), 1e6, 1e6) })); } },
        { "two lines adding up to 1.2 trillion",
            [&] {
                return sell(creditSale({ freeLine(1, 6e11), freeLine(1, 6e11) }));
            } },
        { "a sale taking the balance past a trillion",
            [&] { return sell(creditSale({ freeLine(1, 2e11) })); } },
        { "payment of a trillion", [&] { return pay(payment(1e12)); } },
        { "payment of 1e15 + 0.01", [&] { return pay(payment(kurusLost)); } },
        { "payment of 1e300", [&] { return pay(payment(1e300)); } },
    };
    // One snapshot serves all the cases, because none of them may write anything.
    const QString before = snapshot();
    for (const Case &c : cases) {
        const Result<QString> r = c.write();
        ASSERT_TRUE(r.isFailure()) << c.name;
        EXPECT_EQ(causeMessage(r.failure()), moneyLimitError()) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    EXPECT_EQ(moneyLimitError(), "Tutar çok büyük (en fazla 999.999.999.999,99)");

    // Just below the limit is an amount like any other.
    ASSERT_TRUE(pay(payment(999999999999.99)).isSuccess());
    // 900,000,000,000 − 999,999,999,999.99 = −99,999,999,999.99, which also shows that the refused
    // writes left the balance at its starting value.
    EXPECT_EQ(balanceOf(QStringLiteral("c1")), -99999999999.99);
}
