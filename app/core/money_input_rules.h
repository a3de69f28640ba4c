#pragma once

// Reading a money field the way a Turkish shop owner types it. Both marks are read as the
// decimal mark when they can only be one: "12,50" and "12.50" are 12.5 in every language, so
// a typed comma never turns 12,50 into 1250. A separator is read as grouping only where it
// must be: when both marks appear (the last one is the decimal mark), when one mark repeats
// ("1.234.567"), or when the language's own grouping mark stands before exactly three digits
// ("1.234" in Turkish, "1,234" in English), which is also how prefilled amounts are written.

#include <QString>

#include <optional>

namespace kp {

/// The typed amount, or none when the text is blank or not a number. A leading "-" is read, so
/// validators can refuse negative amounts with their own message. Spaces and "₺" are ignored.
std::optional<double> readMoneyInput(const QString &text);

/// The amount rounded to the kuruş, with exactly two decimals in the language's decimal mark
/// and no grouping ("200,00" in Turkish): what a quick button writes into a money field.
QString moneyFieldText(double amount);

/// The amount in whole kuruş (rounded by roundToKurus), for comparisons that must not trip
/// over binary fractions. Only for amounts within the money limit.
qint64 toCents(double amount);

/// The text shown after an amount field: "₺" for lira, else the currency code.
QString currencySuffix(const QString &currency);

} // namespace kp
