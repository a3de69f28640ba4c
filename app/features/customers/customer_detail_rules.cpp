/*
 * Builds the texts and input checks that surround a customer's balance, as free functions that
 * keep no state. A typed correction has one verdict: balanceCorrectionError words it, and
 * parseBalanceCorrection gives a number only when that wording is empty, so the field's message
 * and the accepted value cannot disagree.
 */
#include "features/customers/customer_detail_rules.h"

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

std::optional<QString> customerDeleteMessage(
    const QString &name, double balance, const MoneyFormatter &formatAmount)
{
    const int sign = balanceSign(balance);
    if (sign == 0)
        return std::nullopt;
    // The two words go in as they are: the sentence around them is what the translation
    // replaces.
    const QString side = sign > 0 ? QStringLiteral("borcu") : QStringLiteral("alacağı");
    return translate(QStringLiteral("{0} müşterisinin {1} {2} var. Silinirse müşteri listeden "
                                    "kalkar; yapılmış satışlar raporlarda kalır. Emin misiniz?"),
        { name, formatAmount(std::abs(balance)), side });
}

QString balanceCorrectionText(double balance)
{
    // A NaN or infinite balance opens the field as zero instead of as text nobody could correct.
    return moneyFieldText(std::isfinite(balance) ? balance : 0.0);
}

QString balanceCorrectionError(const QString &text)
{
    const QString refusal = moneyInputError(text);
    if (!refusal.isEmpty())
        return refusal;
    const std::optional<double> value = readMoneyInput(text);
    // The limit is tested on the rounded amount, because that is what parseBalanceCorrection
    // returns.
    if (value && !isMoneyWithinLimit(roundToKurus(*value)))
        return moneyLimitError();
    return {};
}

std::optional<double> parseBalanceCorrection(const QString &text)
{
    const std::optional<double> value = readMoneyInput(text);
    if (!value || !balanceCorrectionError(text).isEmpty())
        return std::nullopt;
    return roundToKurus(*value);
}

} // namespace kp
