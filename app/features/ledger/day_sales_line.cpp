/*
 * Puts a day's count, cash part and credit part into one translated line; the overload for totals
 * only unpacks them.
 */
#include "features/ledger/day_sales_line.h"

#include "core/number_format.h"
#include "core/translation_service.h"

#include <algorithm>

namespace kp {

QString daySalesLine(
    int salesCount, double salesAmount, double creditAmount, const QString &currency)
{
    // The default argument covers an omitted currency, this line an empty one.
    const QString moneyCurrency = currency.isEmpty() ? QStringLiteral("TRY") : currency;
    // Sales of 100 with 30 on credit show 70 as cash; sales of 20 with 30 on credit show 0, not
    // -10.
    return translate(QStringLiteral("{0} kayıt · nakit {1} · veresiye {2}"),
        { salesCount, formatMoney(std::max(0.0, salesAmount - creditAmount), moneyCurrency),
            formatMoney(creditAmount, moneyCurrency) });
}

QString daySalesLine(const PeriodTotals &totals, const QString &currency)
{
    return daySalesLine(totals.salesCount, totals.salesAmount, totals.creditAmount, currency);
}

} // namespace kp
