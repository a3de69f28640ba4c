// Period totals of the ledger and today's summary on one fixed day: which rows count as sales,
// credit and payments, which dates fall inside, how expenses are dated, and that a failed sales
// read is reported rather than shown as an empty day.

#include "core/utils/language_guard.h"
#include "features/ledger/ledger_fixture.h"

#include "features/ledger/transaction_repository.h"
#include "features/reports/day_summary_service.h"

#include "core/number_format.h"

namespace kp::test {
namespace {

// Builds ledgers for two businesses around one fixed afternoon. The helpers insert rows directly
// into the database, so a test can create cancelled, deleted or oddly dated rows without going
// through the repository it checks.
class DaySummaryTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        // The present for these tests is 15:00. The service's summary of today ends there, so rows
        // later on the same day are in the future.
        clock.set(at(15, 0));
    }

    /// A local time of the fixed day, 20 March 2025.
    static QDateTime at(int h, int m, int s = 0, int dayOffset = 0)
    {
        return QDateTime(QDate(2025, 3, 20).addDays(dayOffset), QTime(h, m, s), Qt::LocalTime);
    }

    // Adds one row to the sales table, which holds credit, cash and payment rows alike and tells
    // them apart by type. A deleted row stays in the table with deletedAt set, so the queries have
    // to filter it out.
    void addSale(const QString &id, const QString &type, double amount, const QDateTime &when,
        const QString &status = QStringLiteral("completed"), bool deleted = false,
        const QString &business = QStringLiteral("b1"))
    {
        run([=](db::SqliteConnection &c) {
            db::SalesCompanion extra;
            extra.saleDate = when;
            extra.status = status;
            if (deleted)
                extra.deletedAt = when;
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, QStringLiteral("u1"), business,
                    QStringLiteral("N-") + id, type, amount, extra));
        });
    }

    // Takes the expense's own date apart from the time it was typed in, so a test can make the two
    // fall on different days.
    void addExpense(const QString &id, double amount, const QDateTime &expenseDate,
        const QDateTime &createdAt, bool deleted = false)
    {
        run([=](db::SqliteConnection &c) {
            db::ExpensesCompanion extra;
            extra.createdAt = createdAt;
            if (deleted)
                extra.deletedAt = createdAt;
            db::AppDatabase::insertExpense(c,
                db::ExpensesCompanion::insert(id, QStringLiteral("u1"), QStringLiteral("b1"),
                    amount, QStringLiteral("Kira"), expenseDate, extra));
        });
    }

    // Each call makes a new repository over the same database, clock and id source, so the rows
    // added earlier are visible to it.
    std::shared_ptr<TransactionRepository> repository()
    {
        return std::make_shared<TransactionRepository>(accessor(), clock, ids);
    }
};

TEST_F(DaySummaryTest, PeriodTotalsCountCreditCashAndPaymentRowsOnly)
{
    // Each row with what it must add: sales (count, amount), credit, payments (count, amount).
    addSale(QStringLiteral("credit"), QStringLiteral("credit"), 100, at(9, 0));
    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 30, at(10, 0));
    addSale(QStringLiteral("payment"), QStringLiteral("payment"), 40, at(11, 0));
    // The rows that must not count carry amounts unlike the others, such as 999, 888 and 555. If
    // one slips in, the wrong total points to it.
    addSale(QStringLiteral("cancelled"), QStringLiteral("credit"), 999, at(11, 30),
        QStringLiteral("cancelled"));
    addSale(QStringLiteral("cancelled-pay"), QStringLiteral("payment"), 555, at(11, 30),
        QStringLiteral("cancelled"));
    addSale(QStringLiteral("deleted"), QStringLiteral("cash"), 888, at(12, 0),
        QStringLiteral("completed"), true);
    // Neither refund nor sale is one of the types that count, so these two rows add to no total at
    // all.
    addSale(QStringLiteral("refund"), QStringLiteral("refund"), 77, at(12, 30));
    addSale(QStringLiteral("sale"), QStringLiteral("sale"), 55, at(12, 45));
    // A pending credit does count. Cancelled is the status that takes a row out, and completed is
    // not required.
    addSale(QStringLiteral("pending-credit"), QStringLiteral("credit"), 5, at(13, 0),
        QStringLiteral("pending"));
    // The end of the period is inclusive. This row lies exactly on 15:00:00 and counts, while the
    // next one, a second later, does not.
    addSale(QStringLiteral("end-second"), QStringLiteral("cash"), 20, at(15, 0));
    addSale(QStringLiteral("after-end"), QStringLiteral("cash"), 700, at(15, 0, 1));
    addSale(QStringLiteral("yesterday"), QStringLiteral("credit"), 600, at(23, 59, 59, -1));
    addSale(QStringLiteral("other-business"), QStringLiteral("credit"), 500, at(9, 0),
        QStringLiteral("completed"), false, QStringLiteral("b2"));

    const Result<PeriodTotals> totals
        = awaitTask(repository()->periodTotals(QStringLiteral("b1"), at(0, 0), at(15, 0)));
    ASSERT_TRUE(totals.isSuccess()) << totals.toString();
    const PeriodTotals &t = totals.value();
    EXPECT_EQ(t.salesCount, 4); // credit, cash, pending credit, the sale on the end second
    // Credit and cash rows together: 100 + 30 + 5 + 20 = 155. The payment of 40 is kept apart and
    // does not raise sales.
    EXPECT_DOUBLE_EQ(t.salesAmount, 100 + 30 + 5 + 20);
    EXPECT_DOUBLE_EQ(t.creditAmount, 100 + 5);
    EXPECT_EQ(t.paymentsCount, 1);
    EXPECT_DOUBLE_EQ(t.paymentsAmount, 40);
}

TEST_F(DaySummaryTest, ABusinessWithoutRowsHasZerosAndNoFailure)
{
    const Result<PeriodTotals> totals
        = awaitTask(repository()->periodTotals(QStringLiteral("b2"), at(0, 0), at(23, 59)));
    ASSERT_TRUE(totals.isSuccess());
    // No rows must give plain zeros. A database sum over no rows is NULL, so this also covers
    // reading that as 0.
    EXPECT_EQ(totals.value(), PeriodTotals {});

    DaySummaryService service(repository(), accessor(), clock);
    const Result<DaySummary> today = awaitTask(service.today(QStringLiteral("b2")));
    ASSERT_TRUE(today.isSuccess());
    EXPECT_EQ(today.value(), DaySummary {});
    // The empty result is a success, which keeps a quiet day distinct from a failed read.
    EXPECT_TRUE(today.value().isEmpty());
}

TEST_F(DaySummaryTest, TodayRunsFromMidnightToNowAndDatesExpensesByTheirOwnDate)
{
    // Lies on the first moment of the day and counts, while the cash sale one second before
    // midnight does not.
    addSale(QStringLiteral("midnight"), QStringLiteral("credit"), 100, at(0, 0));
    addSale(QStringLiteral("cash"), QStringLiteral("cash"), 150, at(14, 59));
    addSale(QStringLiteral("now"), QStringLiteral("payment"), 25, at(15, 0));
    // Dated an hour after the clock's 15:00, so it stays out although it belongs to the same
    // calendar day.
    addSale(QStringLiteral("later-today"), QStringLiteral("cash"), 400, at(16, 0));
    addSale(QStringLiteral("last-second-of-yesterday"), QStringLiteral("cash"), 300,
        at(23, 59, 59, -1));
    // Typed yesterday for today: counts. Typed today for yesterday: does not.
    addExpense(QStringLiteral("for-today"), 60, at(8, 0), at(20, 0, 0, -1));
    addExpense(QStringLiteral("for-yesterday"), 90, at(18, 0, 0, -1), at(9, 0));
    addExpense(QStringLiteral("deleted"), 45, at(9, 0), at(9, 0), true);
    // Typed in this morning but dated 17:00, so it is still ahead of the clock and does not count.
    addExpense(QStringLiteral("later-today"), 70, at(17, 0), at(9, 0));

    DaySummaryService service(repository(), accessor(), clock);
    const Result<DaySummary> today = awaitTask(service.today(QStringLiteral("b1")));
    ASSERT_TRUE(today.isSuccess()) << today.toString();
    const DaySummary &d = today.value();
    EXPECT_EQ(d.salesCount, 2);
    // 100 on credit at midnight plus 150 in cash at 14:59. The payment of 25 is not part of it.
    EXPECT_DOUBLE_EQ(d.salesAmount, 250);
    EXPECT_DOUBLE_EQ(d.creditAmount, 100);
    // Cash is what remains of sales after credit: 250 - 100 = 150.
    EXPECT_DOUBLE_EQ(d.cashAmount(), 150);
    EXPECT_EQ(d.paymentsCount, 1);
    EXPECT_DOUBLE_EQ(d.paymentsAmount, 25);
    // One of the four expenses counts: the 60 dated today at 08:00. The others are dated
    // yesterday, deleted, or dated later today.
    EXPECT_EQ(d.expensesCount, 1);
    EXPECT_DOUBLE_EQ(d.expensesAmount, 60);
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(daySalesSubtitle(d, QStringLiteral("TRY")),
        QStringLiteral("2 kayıt · nakit ₺150,00 · veresiye ₺100,00"));
}

TEST_F(DaySummaryTest, AFailedSalesReadIsReportedNotShownAsZeros)
{
    // A readable expense exists, so a summary that ignored the failed sales read would show
    // expenses beside zero sales.
    addExpense(QStringLiteral("for-today"), 60, at(8, 0), at(8, 0));
    // The ledger's sales cannot be read; the expenses can.
    auto brokenLedger = std::make_shared<TransactionRepository>(closedLedger(), clock, ids);
    DaySummaryService service(brokenLedger, accessor(), clock);
    const Result<DaySummary> today = awaitTask(service.today(QStringLiteral("b1")));
    ASSERT_TRUE(today.isFailure());
    EXPECT_EQ(today.failure().code(), QStringLiteral("period_totals_failed"));

    // The reverse case, with sales readable and expenses not. The different code tells the caller
    // which of the two reads failed, and no half-filled summary is returned.
    DaySummaryService noExpenses(repository(), closedLedger(), clock);
    const Result<DaySummary> withoutExpenses = awaitTask(noExpenses.today(QStringLiteral("b1")));
    ASSERT_TRUE(withoutExpenses.isFailure());
    EXPECT_EQ(withoutExpenses.failure().code(), QStringLiteral("expense_totals_failed"));
}

TEST_F(DaySummaryTest, SubtitleShowsSalesCountCashNeverBelowZeroAndTheBusinessCurrency)
{
    struct Case
    {
        DaySummary summary;
        QString currency;
        QString expected;
    };
    // Cash is derived as sales minus credit: 1234.5 - 234.5 = 1000 in the first row, and 50 - 80 =
    // -30, shown as 0, in the second. The dollar row builds its text with formatMoney, so it
    // checks which currency is used without fixing that currency's layout. With no currency given,
    // lira is shown.
    const Case cases[] = {
        { { .salesAmount = 1234.5, .creditAmount = 234.5, .salesCount = 7 }, QStringLiteral("TRY"),
            QStringLiteral("7 kayıt · nakit ₺1.000,00 · veresiye ₺234,50") },
        // Cash rows adding up below zero: the cash part shows 0, never a negative amount.
        { { .salesAmount = 50, .creditAmount = 80, .salesCount = 2 }, QStringLiteral("TRY"),
            QStringLiteral("2 kayıt · nakit ₺0,00 · veresiye ₺80,00") },
        { { .salesAmount = 10, .creditAmount = 4, .salesCount = 1 }, QStringLiteral("USD"),
            QStringLiteral("1 kayıt · nakit ") + formatMoney(6, QStringLiteral("USD"))
                + QStringLiteral(" · veresiye ") + formatMoney(4, QStringLiteral("USD")) },
        { {}, QString(), QStringLiteral("0 kayıt · nakit ₺0,00 · veresiye ₺0,00") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(daySalesSubtitle(c.summary, c.currency), c.expected) << c.expected;
    // Keeps the dollar row meaningful. If both currencies were written alike, that row would pass
    // even with the currency ignored.
    EXPECT_NE(formatMoney(6, QStringLiteral("USD")), formatMoney(6, QStringLiteral("TRY")));

    // Switched after the loop, because the expected texts in the table are Turkish.
    LanguageGuard english(QStringLiteral("en"));
    // Compares just the start of the text, so the words are checked without fixing how amounts
    // look in English.
    EXPECT_TRUE(daySalesSubtitle(cases[0].summary, QStringLiteral("TRY"))
                    .startsWith(QStringLiteral("7 records · cash ")));
}

TEST_F(DaySummaryTest, IsEmptyOnlyWithoutSalesPaymentsAndExpenses)
{
    // The three counts are tried one at a time, so leaving any of them out of the check would fail
    // its own line.
    EXPECT_TRUE(DaySummary {}.isEmpty());
    EXPECT_FALSE(DaySummary { .salesCount = 1 }.isEmpty());
    EXPECT_FALSE(DaySummary { .paymentsCount = 1 }.isEmpty());
    EXPECT_FALSE(DaySummary { .expensesCount = 1 }.isEmpty());
    // Amounts without rows do not make a day (a sum only exists with rows).
    EXPECT_TRUE(DaySummary { .salesAmount = 5 }.isEmpty());
}

} // namespace
} // namespace kp::test
