#include "features/ledger/quick_customer_picker_rules.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

bool offersNewName(const QString &typed, bool exactNameExists)
{
    return typed.trimmed().size() >= 2 && !exactNameExists;
}

QString balanceLineText(const QString &debtKey, double balance, const QString &currency)
{
    if (balanceSign(balance) < 0)
        return translate(
            QStringLiteral("Alacak {0}"), { formatMoney(std::fabs(balance), currency) });
    return translate(debtKey, { formatMoney(balanceSign(balance) == 0 ? 0.0 : balance, currency) });
}

} // namespace kp
