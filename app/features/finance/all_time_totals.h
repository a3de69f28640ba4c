#pragma once

// How much money a set of ledger rows brought in over all time: cash and card money taken
// (cash sales and payments), and the value of the goods sold (cash and credit sales). A credit
// sale counts only in the revenue; the payments that settle it later raise only the money
// taken, so nothing is counted twice. Cancelled ("cancelled" or "canceled") and deleted rows
// count nowhere.

#include "database/rows/records.h"

#include <QVector>

namespace kp {

struct AllTimeTotals
{
    double cashIn = 0;
    double cardIn = 0;
    double revenue = 0;

    AllTimeTotals operator+(const AllTimeTotals &o) const
    {
        return { cashIn + o.cashIn, cardIn + o.cardIn, revenue + o.revenue };
    }
    bool operator==(const AllTimeTotals &) const = default;
};

AllTimeTotals computeAllTimeTotals(const QVector<db::Sale> &sales);

} // namespace kp
