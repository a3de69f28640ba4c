#include "features/reports/day_summary_service.h"

#include "core/date_helpers.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/day_sales_line.h"
#include "features/ledger/transaction_repository.h"

#include <algorithm>

namespace kp {

double DaySummary::cashAmount() const
{
    return std::max(0.0, salesAmount - creditAmount);
}

QString daySalesSubtitle(const DaySummary &summary, const QString &currency)
{
    return daySalesLine(summary.salesCount, summary.salesAmount, summary.creditAmount, currency);
}

DaySummaryService::DaySummaryService(
    std::shared_ptr<TransactionRepository> transactions, db::DatabaseHandle database, Clock &clock)
    : m_transactions(std::move(transactions))
    , m_database(std::move(database))
    , m_clock(clock)
{ }

QCoro::Task<Result<DaySummary>> DaySummaryService::today(QString businessId)
{
    // Keeps the repository alive for the whole call, whatever the caller does meanwhile.
    const std::shared_ptr<TransactionRepository> transactions = m_transactions;
    const DayRange range = dayRange(m_clock.now().toLocalTime());
    // Both reads are handed to the database thread before either is awaited.
    auto sales = transactions->periodTotals(businessId, range.start, range.end);
    auto expenses = m_database.job(
        [businessId, start = range.start, end = range.end](
            db::SqliteConnection &c) { return expenseTotals(c, businessId, start, end); },
        { AppFailure(translate(QStringLiteral("Gider toplamları hesaplanamadı")),
            QStringLiteral("expense_totals_failed")) });
    const Result<PeriodTotals> salesResult = co_await sales;
    const Result<ExpenseTotals> expensesResult = co_await expenses;
    // A failed sales read is reported, never shown as a day without sales.
    if (salesResult.isFailure())
        co_return Failure(salesResult.failure());
    if (expensesResult.isFailure())
        co_return Failure(expensesResult.failure());
    const PeriodTotals &p = salesResult.value();
    const ExpenseTotals &e = expensesResult.value();
    co_return Success(DaySummary { p.salesAmount, p.paymentsAmount, e.amount, p.creditAmount,
        p.salesCount, p.paymentsCount, e.count });
}

} // namespace kp
