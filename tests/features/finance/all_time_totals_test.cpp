// All-time money of ledger rows: cash and card taken, and the revenue of the goods sold.

#include "features/finance/all_time_totals.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kp;

namespace {

// The defaults describe a completed, undeleted cash sale with 0 paid, so a case spells out just
// the fields it varies.
db::Sale sale(const char *type, double total, double paid = 0, const char *method = "cash",
    const char *status = "completed", bool deleted = false)
{
    db::Sale s;
    s.saleType = QString::fromUtf8(type);
    s.totalAmount = total;
    s.paidAmount = paid;
    s.paymentMethod = QString::fromUtf8(method);
    s.status = QString::fromUtf8(status);
    if (deleted)
        s.deletedAt = QDateTime::currentDateTime();
    return s;
}

} // namespace

TEST(AllTimeTotals, RowsCountByKindMethodAndState)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected totals read cash, card, revenue. A cash sale of 100 with 60 paid by card gives 0,
    // 60, 100: the money follows the paid amount, the revenue the full total. With 0 or NaN paid,
    // the total of 100 stands in as the money taken. A payment adds money but no revenue, a credit
    // sale the reverse.
    const struct
    {
        const char *name;
        QVector<db::Sale> rows;
        AllTimeTotals expected;
    } cases[] = {
        { "no rows", {}, { 0, 0, 0 } },
        { "cash sale without a paid amount", { sale("cash", 100) }, { 100, 0, 100 } },
        { "cash sale paid 60 by card", { sale("cash", 100, 60, "card") }, { 0, 60, 100 } },
        { "a paid amount that is not a number", { sale("cash", 100, nan) }, { 100, 0, 100 } },
        { "credit sale and a card payment",
            { sale("credit", 500), sale("payment", 200, 200, "card") }, { 0, 200, 500 } },
        { "both spellings of cancelled",
            { sale("payment", 200, 200, "cash", "canceled"),
                sale("payment", 200, 200, "cash", "cancelled") },
            { 0, 0, 0 } },
        { "a deleted cash sale", { sale("cash", 80, 80, "cash", "completed", true) }, { 0, 0, 0 } },
        { "an unknown kind", { sale("sale", 70, 70) }, { 0, 0, 0 } },
        { "a method in capitals is cash", { sale("payment", 30, 30, "Card") }, { 30, 0, 0 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(computeAllTimeTotals(c.rows), c.expected) << c.name;
    // Addition goes field by field: 10+1, 5+2, 20+3. The outer parentheses are needed because the
    // macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(
        (AllTimeTotals { 10, 5, 20 } + AllTimeTotals { 1, 2, 3 }), (AllTimeTotals { 11, 7, 23 }));
}
