#pragma once

// The one line that tells a day's sales wherever a day is summed (the home's "Bugün", the
// register's day, the reports' days): how many sales were written, the part paid at once and
// the part written on credit.

#include "features/ledger/transaction_repository.h"

#include <QString>

namespace kp {

/// "{0} kayıt · nakit {1} · veresiye {2}": the number of sales (cash and credit), the part paid
/// at once (sales less credit, never below 0) and the credit, as money in the currency (lira
/// when none is named).
QString daySalesLine(int salesCount, double salesAmount, double creditAmount,
    const QString &currency = QStringLiteral("TRY"));
/// The line of a period's totals.
QString daySalesLine(const PeriodTotals &totals, const QString &currency = QStringLiteral("TRY"));

} // namespace kp
