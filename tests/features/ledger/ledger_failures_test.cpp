// Every way a ledger operation can fail, as one table: each case must answer its failure code
// with its reason and leave every row of the ledger exactly as it was.

#include "features/ledger/ledger_fixture.h"

#include "database/database_handle.h"
#include "features/ledger/transaction_repository.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Seeds one ledger with usable, foreign, deleted and extreme rows, then runs failing operations
// against it and compares the full table text before and after each. The constructor does the
// seeding through the same repository that is under test, so the sales it leaves behind are real
// ones, apart from one row inserted by hand. Small builders make the inputs, and thin wrappers
// reduce each result to its failure or nothing. All cases of the table share that one ledger and a
// clock that stands still after seeding, which works because no case may change a row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class LedgerFailuresTest : public test::LedgerFixture
{
protected:
    // Seeding order matters: products must exist before the sales that name them, and the clock
    // must not move after the last insert. gtest's ASSERT macros cannot be used in a constructor,
    // so a sale that fails here leaves an empty id, which the table test checks before it starts.
    LedgerFailuresTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"));
        addCustomer(QStringLiteral("cOther"), QStringLiteral("b2"));
        addCustomer(QStringLiteral("cDeleted"), QStringLiteral("b1"));
        // The row stays in the table, so a foreign key would still accept it; only a lookup that
        // heeds the deletion can refuse this customer.
        exec(QStringLiteral(
            "UPDATE customers SET deleted_at = 1, is_active = 0 WHERE id = 'cDeleted'"));
        // A double ends near 1.797e308. Adding a sale of 1e308 to 1.7e308 gives infinity, and so
        // does taking a payment of 1.7e308 from the -1.7e308 of the next customer, with a minus
        // sign.
        addCustomer(QStringLiteral("cHuge"), QStringLiteral("b1"), 1.7e308);
        addCustomer(QStringLiteral("cOwed"), QStringLiteral("b1"), -1.7e308);
        addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 50);
        addProduct(QStringLiteral("pOther"), QStringLiteral("b2"), 50);
        addProduct(QStringLiteral("pDeleted"), QStringLiteral("b1"), 50);
        exec(QStringLiteral("UPDATE products SET deleted_at = 1 WHERE id = 'pDeleted'"));
        // One unit per box counts as no case size: selling this product by "koli" must be refused.
        addProduct(QStringLiteral("pBox1"), QStringLiteral("b1"), 50, QStringLiteral("adet"), 1);
        addProduct(QStringLiteral("pKg"), QStringLiteral("b1"), 50, QStringLiteral("kg"));
        // Has to be an ordinary product for now, so that a sale of it can be written before its
        // row is removed below.
        addProduct(QStringLiteral("pGone"), QStringLiteral("b1"), 50);

        liveSale = awaitTask(repo.createCreditSale(sale({ line(QStringLiteral("p1"), 2) })))
                       .valueOrNull()
                       .value_or(QString());
        // Document numbers contain the clock's milliseconds, so each seeded sale gets a moment of
        // its own.
        clock.advance(1);
        cancelledSale = awaitTask(repo.createCreditSale(sale({ line(QStringLiteral("p1"), 1) })))
                            .valueOrNull()
                            .value_or(QString());
        // If this cancel failed, the table's "cancelled before" case would be a first cancel and
        // test something else.
        EXPECT_TRUE(awaitTask(repo.cancelSale(cancelledSale)).isSuccess());
        clock.advance(1);
        // A sale whose product row has since disappeared (removed outside this program).
        orphanSale = awaitTask(repo.createCreditSale(sale({ line(QStringLiteral("pGone"), 1) })))
                         .valueOrNull()
                         .value_or(QString());
        exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(QStringLiteral("DELETE FROM products WHERE id = 'pGone'"));
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // A live sale numbered as the next sale with an id starting "dupe" would be.
        clock.advance(1);
        // The time is read before the job is handed over. A clock at 1742463000003 gives
        // "VRS-1742463000003-dupe"; moving the clock after this insert would end the collision the
        // table relies on.
        run([ms = clock.nowMs()](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert("numbered", "u1", "b1",
                    QStringLiteral("VRS-%1-dupe").arg(ms), "credit", 1, {}));
        });
    }

    static SaleLineInput line(const QString &product, double qty, double price = 5,
        std::optional<QString> unit = std::nullopt)
    {
        return { product, QStringLiteral("Ürün"), qty, price, std::move(unit) };
    }
    // A line without a product touches no stock and needs no product lookup, which leaves the
    // amounts or the customer as the only thing that can be refused.
    static SaleLineInput free(double qty, double price)
    {
        return { std::nullopt, QStringLiteral("Veresiye"), qty, price, std::nullopt };
    }
    // The business is fixed to b1, so passing "cOther", a customer of b2, is enough to make a
    // mismatch.
    static CreditSaleInput sale(
        QVector<SaleLineInput> lines, const QString &customer = QStringLiteral("c1"))
    {
        CreditSaleInput in;
        in.businessId = QStringLiteral("b1");
        in.customerId = customer;
        in.lines = std::move(lines);
        in.userId = QStringLiteral("u1");
        return in;
    }
    static PaymentInput payment(double amount, const QString &customer = QStringLiteral("c1"))
    {
        // Filled by position: the order must stay that of PaymentInput's fields.
        return { QStringLiteral("b1"), customer, std::nullopt, QStringLiteral("cash"),
            QStringLiteral("u1"), amount };
    }

    using Outcome = std::optional<AppException>;
    Outcome credit(CreditSaleInput in)
    {
        return awaitTask(repo.createCreditSale(std::move(in))).failureOrNull();
    }
    Outcome pay(PaymentInput in)
    {
        return awaitTask(repo.createPaymentSale(std::move(in))).failureOrNull();
    }

    // The base class, with its clock, ids and ledger, is built first and this initializer runs
    // before the constructor's body, so the seeding can already use the repository.
    TransactionRepository repo { accessor(), clock, ids };
    QString liveSale, cancelledSale, orphanSale;
};

// One row of the table. The operation is held as a function so that it runs between the two
// snapshots, not while the table is built. A null reason means the text is not compared.
struct Case
{
    const char *name;
    std::function<std::optional<AppException>()> run;
    const char *code;
    /// The reason carried in the failure's cause; for failures answered as they are, the
    /// failure's own message.
    const char *reason;
};

// Looks for the most specific text first: the message of a failure wrapped as the cause, then any
// other cause as text, then the failure's own message. An unknown sale is answered directly as
// "not_found", so its text comes from the last step.
QString reasonOf(const AppException &f)
{
    if (auto cause = causeAsFailure(f.cause()))
        return cause->message();
    return f.cause().isValid() ? f.cause().toString() : f.message();
}

} // namespace

TEST_F(LedgerFailuresTest, EveryFailurePathWritesNothing)
{
    const char *kCredit = "create_credit_sale_failed";
    const char *kPayment = "create_payment_sale_failed";
    const char *kLine = "Ürün miktarı ve fiyatını kontrol edin";
    const char *kCustomer = "Müşteri bu işletmede bulunamadı";
    const char *kProduct = "Ürün bu işletmede bulunamadı";
    const char *kAmount = "Ödeme tutarı sıfırdan büyük olmalı";
    const char *kTooLarge = "Tutar çok büyük (en fazla 999.999.999.999,99)";
    // Valid in every other respect, so the document number is the only obstacle.
    CreditSaleInput numbered = sale({ free(1, 1) });
    numbered.saleId = QStringLiteral("dupe0000-0000-4000-8000-000000000000");

    // The lambdas capture locals by reference and must not outlive this test. Some inputs look
    // harmless in parts: 1e200 times 1e200 is 1e400, which overflows to infinity though both
    // factors are finite. A payment of 5 leaves -1.7e308 unchanged after rounding, so a check for
    // infinity alone would miss it and the money limit has to catch it.
    const std::vector<Case> cases = {
        { "credit: no line", [&] { return credit(sale({})); }, kCredit,
            "Satışta en az bir ürün olmalı" },
        { "credit: customer of another business",
            [&] { return credit(sale({ free(1, 1) }, QStringLiteral("cOther"))); }, kCredit,
            kCustomer },
        { "credit: deleted customer",
            [&] { return credit(sale({ free(1, 1) }, QStringLiteral("cDeleted"))); }, kCredit,
            kCustomer },
        { "credit: unknown customer",
            [&] { return credit(sale({ free(1, 1) }, QStringLiteral("nobody"))); }, kCredit,
            kCustomer },
        { "credit: quantity 0", [&] { return credit(sale({ free(0, 1) })); }, kCredit, kLine },
        { "credit: negative quantity", [&] { return credit(sale({ free(-1, 1) })); }, kCredit,
            kLine },
        { "credit: negative price", [&] { return credit(sale({ free(1, -0.01) })); }, kCredit,
            kLine },
        { "credit: quantity not a number", [&] { return credit(sale({ free(kNaN, 1) })); }, kCredit,
            kLine },
        { "credit: infinite price", [&] { return credit(sale({ free(1, kInf) })); }, kCredit,
            kLine },
        { "credit: line total overflows", [&] { return credit(sale({ free(1e200, 1e200) })); },
            kCredit, kLine },
        { "credit: valid line, then a bad one",
            [&] {
                // The good line comes first, so checking and writing line by line without undoing
                // would leave its stock change in the snapshot.
                return credit(sale({ line(QStringLiteral("p1"), 1), free(1, kNaN) }));
            },
            kCredit, kLine },
        { "credit: product of another business",
            [&] { return credit(sale({ line(QStringLiteral("pOther"), 1) })); }, kCredit,
            kProduct },
        { "credit: deleted product",
            [&] { return credit(sale({ line(QStringLiteral("pDeleted"), 1) })); }, kCredit,
            kProduct },
        { "credit: unknown product",
            [&] { return credit(sale({ line(QStringLiteral("nothing"), 1) })); }, kCredit,
            kProduct },
        { "credit: cases without a case size, after a line that moved stock",
            [&] {
                // Here the second line fails on its unit, not its numbers; the first line's
                // product and stock movement rows must both be back as they were.
                return credit(sale({ line(QStringLiteral("p1"), 1),
                    line(QStringLiteral("pBox1"), 1, 5, QStringLiteral("koli")) }));
            },
            kCredit, "Ürünün koli içi miktarını tanımlayın" },
        { "credit: a unit that does not convert",
            [&] {
                return credit(sale({ line(QStringLiteral("pKg"), 1, 5, QStringLiteral("lt")) }));
            },
            kCredit, "lt birimi kg birimine çevrilemiyor" },
        { "credit: balance would leave the number range",
            [&] { return credit(sale({ free(1, 1e308) }, QStringLiteral("cHuge"))); }, kCredit,
            kTooLarge },
        { "credit: document number of a live sale", [&] { return credit(numbered); }, kCredit,
            nullptr },
        { "payment: amount 0", [&] { return pay(payment(0)); }, kPayment, kAmount },
        { "payment: negative amount", [&] { return pay(payment(-5)); }, kPayment, kAmount },
        { "payment: amount not a number", [&] { return pay(payment(kNaN)); }, kPayment, kAmount },
        { "payment: infinite amount", [&] { return pay(payment(kInf)); }, kPayment, kAmount },
        { "payment: customer of another business",
            [&] { return pay(payment(5, QStringLiteral("cOther"))); }, kPayment, kCustomer },
        { "payment: deleted customer", [&] { return pay(payment(5, QStringLiteral("cDeleted"))); },
            kPayment, kCustomer },
        { "payment: unknown customer", [&] { return pay(payment(5, QStringLiteral("nobody"))); },
            kPayment, kCustomer },
        { "payment: balance would leave the number range",
            [&] { return pay(payment(1.7e308, QStringLiteral("cOwed"))); }, kPayment, kTooLarge },
        { "payment: balance already beyond the money limit",
            [&] { return pay(payment(5, QStringLiteral("cOwed"))); }, kPayment, kTooLarge },
        { "cancel: unknown sale",
            [&] { return awaitTask(repo.cancelSale(QStringLiteral("nope"))).failureOrNull(); },
            "not_found", "Satış bulunamadı" },
        { "cancel: cancelled before",
            [&] { return awaitTask(repo.cancelSale(cancelledSale)).failureOrNull(); },
            "already_cancelled", "Bu satış zaten iptal edilmiş" },
        { "cancel: its product no longer exists",
            [&] { return awaitTask(repo.cancelSale(orphanSale)).failureOrNull(); },
            "cancel_sale_failed", nullptr },
        { "delete: unknown sale",
            [&] { return awaitTask(repo.deleteSale(QStringLiteral("nope"))).failureOrNull(); },
            "not_found", "Satış bulunamadı" },
        { "delete: its product no longer exists",
            [&] { return awaitTask(repo.deleteSale(orphanSale)).failureOrNull(); },
            "delete_sale_failed", nullptr },
        { "note: unknown sale",
            [&] {
                return awaitTask(repo.updateSaleNote(QStringLiteral("nope"), QStringLiteral("x")))
                    .failureOrNull();
            },
            "not_found", "Satış bulunamadı" },
    };
    ASSERT_FALSE(liveSale.isEmpty());
    // With an empty id the orphan cases would answer "not_found" and hide the failed seeding.
    ASSERT_FALSE(orphanSale.isEmpty());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a stray write is blamed on the case that made it and not on
        // those after it.
        const QString before = snapshot();
        const std::optional<AppException> failure = c.run();
        // Stops the whole test, since the lines below read the failure.
        ASSERT_TRUE(failure.has_value()) << "the operation succeeded";
        EXPECT_TRUE(failure->hasCode(QLatin1String(c.code))) << failure->toString().toStdString();
        if (c.reason) {
            // Decoded as UTF-8 because the reasons hold Turkish letters; the codes above are plain
            // ASCII, for which Latin-1 is enough.
            EXPECT_EQ(reasonOf(*failure), QString::fromUtf8(c.reason));
        }
        EXPECT_EQ(snapshot(), before);
    }
}

// The table compares codes and reasons; this checks the outer message that wraps them, which names
// the operation that failed.
TEST_F(LedgerFailuresTest, FailuresCarryTheOperationsOwnText)
{
    const auto credit = awaitTask(repo.createCreditSale(sale({}))).failure();
    EXPECT_EQ(credit.message(), "Veresiye satışı oluşturulamadı");
    // The new variable already hides the builder of the same name within its own initializer,
    // hence the explicit this.
    const auto payment = awaitTask(repo.createPaymentSale(this->payment(0))).failure();
    EXPECT_EQ(payment.message(), "Ödeme kaydı oluşturulamadı");
    const auto cancel = awaitTask(repo.cancelSale(orphanSale)).failure();
    EXPECT_EQ(cancel.message(), "Satış iptal edilemedi");
    // The table leaves this reason unchecked; here it only has to contain the product's id,
    // whatever the wording around it.
    EXPECT_TRUE(reasonOf(cancel).contains(QLatin1String("pGone"))) << "names the product";
    // The same sale serves again because the failed cancel left it in place.
    const auto remove = awaitTask(repo.deleteSale(orphanSale)).failure();
    EXPECT_EQ(remove.message(), "Satış silinemedi");
}
