#pragma once

// The input rules shared by the business forms.

#include <QList>
#include <QString>

#include <optional>

namespace kp {

/// The business-name rule on the trimmed text: required, 2 to 100 characters. Answers the
/// Turkish message key of the first broken rule, none when the name is valid.
std::optional<QString> validateBusinessName(const QString &name);

/// The name prompt's rule: the business-name rule, then the account-less default name
/// "Kalvoren" is refused ("Dükkânınızın gerçek adını yazın").
std::optional<QString> validatePromptedBusinessName(const QString &name);

/// One currency a business may keep its books in.
struct CurrencyOption
{
    QString code;
    /// Turkish label, translated when shown.
    QString label;
};

/// "TRY", "USD", "EUR" in this order.
const QList<CurrencyOption> &currencyOptions();

} // namespace kp
