/*
 * Writes a balance as a line, taking the sign from balanceSign, so an amount that the rule counts
 * as zero prints as exactly 0.
 */
#include "features/customers/balance_line_text.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

QString balanceLineText(const QString &debtKey, double balance, const QString &currency)
{
    if (balanceSign(balance) < 0)
        return translate(
            QStringLiteral("Alacak {0}"), { formatMoney(std::fabs(balance), currency) });
    return translate(debtKey, { formatMoney(balanceSign(balance) == 0 ? 0.0 : balance, currency) });
}

} // namespace kp
