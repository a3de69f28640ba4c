/*
 * Adds up ledger rows in one pass into cash taken, card money taken and goods sold, passing over
 * deleted and cancelled rows first.
 */
#include "features/finance/all_time_totals.h"

#include <cmath>

namespace kp {

AllTimeTotals computeAllTimeTotals(const QVector<db::Sale> &sales)
{
    AllTimeTotals t;
    for (const db::Sale &s : sales) {
        if (s.deletedAt.has_value())
            continue;
        if (s.status == QLatin1String("cancelled") || s.status == QLatin1String("canceled"))
            continue;
        const bool cash = s.saleType == QLatin1String("cash");
        if (cash || s.saleType == QLatin1String("credit"))
            t.revenue += s.totalAmount;
        // Tested apart from the revenue because a cash sale belongs to both: one of 100 with a
        // paidAmount of 0 adds 100 to the revenue and 100 to the money taken.
        if (cash || s.saleType == QLatin1String("payment")) {
            // A sale written without its paid amount took its whole total.
            const double taken
                = std::isfinite(s.paidAmount) && s.paidAmount > 0 ? s.paidAmount : s.totalAmount;
            if (s.paymentMethod == QLatin1String("card"))
                t.cardIn += taken;
            else
                t.cashIn += taken;
        }
    }
    return t;
}

} // namespace kp
