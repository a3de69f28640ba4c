#pragma once

// Today's figures of a business: the ledger's sales, payments and the expenses from local
// midnight up to this moment. Every figure is summed by SQL (one grouped query over `sales`,
// one single-row query over `expenses`); no row is read into memory and nothing is written.

#include "core/clock.h"
#include "core/result.h"
#include "features/finance/finance_repository.h"

#include "database/database_handle.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kp {

class TransactionRepository;

/// One business's day: sales and payments of the ledger and the expenses.
struct DaySummary
{
    double salesAmount = 0;
    double paymentsAmount = 0;
    double expensesAmount = 0;
    double creditAmount = 0;
    int salesCount = 0;
    int paymentsCount = 0;
    int expensesCount = 0;

    /// Nothing was recorded: no sale, payment or expense.
    bool isEmpty() const { return salesCount + paymentsCount + expensesCount == 0; }
    /// The part of the sales paid at once: sales less credit, never below 0.
    double cashAmount() const;
    bool operator==(const DaySummary &) const = default;
};

/// The line under the day's sales: "{0} kayıt · nakit {1} · veresiye {2}" with the number of
/// sales, the cash part and the credit part as money in the currency.
QString daySalesSubtitle(const DaySummary &summary, const QString &currency);

class DaySummaryService
{
public:
    /// Reads the ledger through the repository and the expenses through the handle; "today"
    /// is the local day of the clock.
    DaySummaryService(std::shared_ptr<TransactionRepository> transactions,
        db::DatabaseHandle database = {}, Clock &clock = Clock::system());

    /// The business's figures from local midnight up to now. Fails when either read fails, with
    /// that read's failure ("period_totals_failed", "expense_totals_failed"): a failed sales
    /// read is reported, never shown as a day of zeros.
    QCoro::Task<Result<DaySummary>> today(QString businessId);

private:
    std::shared_ptr<TransactionRepository> m_transactions;
    db::DatabaseHandle m_database;
    Clock &m_clock;
};

} // namespace kp
