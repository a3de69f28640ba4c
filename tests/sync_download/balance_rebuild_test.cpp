// A customer's balance rebuilt from the ledger rows: credits add, payments subtract, cancelled,
// deleted and cash sales count for nothing, the kuruş rule rounds, and the rebuild marks
// nothing for upload. The ledger's own cancellation uses the same rule.

#include "merge_fixture.h"

#include "support/await_task.h"
#include "sync/customer_balance_rebuild.h"

using namespace kp;
using namespace kp::test;

namespace {

// The defaults describe a live, completed sale, so a case spells out a status or a deletion only
// where it departs from that.
struct SaleRow
{
    QString type;
    double amount;
    QString status = QStringLiteral("completed");
    bool deleted = false;
};

class BalanceRebuild : public MergeFixture
{
protected:
    // Writes the row as already uploaded (needs_sync 0) and last changed at hour 9, so a rebuild
    // that touched either column would show. The stale balance is a wrong figure that the rebuild
    // has to replace.
    void customer(const QString &id, double opening, double staleBalance)
    {
        ledger.exec("INSERT INTO customers (id, user_id, business_id, name, opening_balance, "
                    "balance, needs_sync, updated_at) VALUES (?, 'U', 'B', ?, ?, ?, 0, ?)",
            { id, id, opening, staleBalance, secondsAt(9) });
    }
    void sales(const QString &customerId, const QList<SaleRow> &rows)
    {
        // Numbering starts again at 1 on each call, so a second call for the same customer would
        // repeat the ids. For K1 the first sale gets id "K11" and number "K1-1".
        int n = 0;
        for (const SaleRow &s : rows)
            ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                        "sale_type, total_amount, status, deleted_at) VALUES (?, 'U', 'B', ?, ?, "
                        "?, ?, ?, ?)",
                { customerId + QString::number(++n), customerId,
                    customerId + "-" + QString::number(n), s.type, s.amount, s.status,
                    s.deleted ? QVariant(secondsAt(10)) : QVariant() });
    }
    double balance(const QString &id) { return column("customers", id, "balance").toDouble(); }
};

} // namespace

TEST_F(BalanceRebuild, TheBalanceFollowsTheLiveCreditsAndPayments)
{
    struct Case
    {
        const char *name;
        double opening;
        QList<SaleRow> rows;
        double expected;
    };
    // In the first case 20 + 100 + 50 - 30 gives 140; the cancelled 70, the deleted 40 and the
    // cash 25 stay out. In the last the sum is 1.005, which as a double lies just below the half,
    // so plainly rounding its hundredfold would give 1.00 instead of 1.01.
    const Case cases[] = {
        { "every kind of row", 20,
            { { "credit", 100 }, { "credit", 50 }, { "payment", 30 }, { "credit", 70, "cancelled" },
                { "credit", 40, "completed", true }, { "cash", 25 } },
            140 },
        { "every sale cancelled", 20,
            { { "credit", 100, "cancelled" }, { "payment", 30, "cancelled" } }, 20 },
        { "no sale at all", -15.5, {}, -15.5 },
        { "a cash sale alone", 0, { { "cash", 25 } }, 0 },
        { "sums rounded to the kuruş by the ledger's rule", 0,
            { { "credit", 0.1 }, { "credit", 0.2 }, { "payment", 0.3 }, { "credit", 1.005 } },
            1.01 },
    };
    // The cases share one ledger under ids K1 to K5, so a rebuild that summed another customer's
    // sales would also fail here.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("K%1").arg(++n);
        // 999 is no case's expected balance, so a rebuild that writes nothing fails even where
        // there are no sales.
        customer(id, c.opening, 999);
        sales(id, c.rows);

        const Result<> done = awaitTask(sync::recomputeCustomerBalance(ledger.handle(), id));

        ASSERT_TRUE(done.isSuccess());
        EXPECT_DOUBLE_EQ(balance(id), c.expected);
        // The balance is derived from other rows, so writing it must not count as an edit of the
        // customer.
        EXPECT_EQ(column("customers", id, "needs_sync").toInt(), 0);
        EXPECT_EQ(column("customers", id, "updated_at").toLongLong(), secondsAt(9));
    }
}

TEST_F(BalanceRebuild, AnUnknownCustomerChangesNothingAndIsNoFailure)
{
    customer("K1", 5, 7);
    const Result<> done = awaitTask(sync::recomputeCustomerBalance(ledger.handle(), "yok"));
    EXPECT_TRUE(done.isSuccess());
    // A rebuild of K1 would have given its opening balance 5, so the 7 proves that the row was
    // left alone.
    EXPECT_EQ(balance("K1"), 7);
}

TEST_F(BalanceRebuild, AClosedLedgerIsTheCallersFailure)
{
    const Result<> done = awaitTask(sync::recomputeCustomerBalance(closedLedger(), "K1"));
    EXPECT_TRUE(done.isFailure());
}

TEST_F(BalanceRebuild, ThePassRebuildsTheActiveCustomersOfTheBusinessOnly)
{
    // Each customer opens with 10 but holds 0, so a balance still at 0 afterwards means the pass
    // skipped that customer.
    customer("K1", 10, 0);
    customer("K2", 10, 0);
    customer("K3", 10, 0);
    ledger.exec("UPDATE customers SET is_active = 0 WHERE id = 'K2'");
    ledger.exec("UPDATE customers SET deleted_at = 1 WHERE id = 'K3'");
    ledger.exec("INSERT INTO businesses (id, user_id, name) VALUES ('B2', 'U', 'Öbür')");
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, opening_balance, "
                "balance) VALUES ('O1', 'U', 'B2', 'O1', 10, 0)");
    sales("K1", { { "credit", 5 } });

    const int rebuilt = ledger.sync(
        [](db::SqliteConnection &c) { return sync::rebuildActiveCustomerBalances(c, "B"); });

    EXPECT_EQ(rebuilt, 2); // C0 and K1
    EXPECT_EQ(balance("K1"), 15);
    EXPECT_EQ(balance("K2"), 0);
    EXPECT_EQ(balance("K3"), 0);
    EXPECT_EQ(balance("O1"), 0);
}
