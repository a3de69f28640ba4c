#pragma once

// The one reading of a typed amount, behind every money field of the app, in every language.
// A "," or "." followed by one or two digits at the end is the decimal mark, whichever was
// typed: "12,50" and "12.50" are 12.5 everywhere, "0.75" is 0.75. The language's grouping mark
// groups thousands when every group after it has exactly three digits ("1.250" and
// "1.250.000,50" in Turkish, "1,250" in English), which is also how prefilled amounts are
// written. Any other text is refused, never guessed: "1234,56,,", "5,,5", "1,5," and, in
// Turkish, "12,345" (a comma before three digits is neither a kuruş part nor a Turkish group),
// and a group after a leading zero ("0,004" in English, "0.004" in Turkish).
// A decimal mark with no digits yet ("12,") reads as the whole amount, so a field does not
// complain halfway through a keystroke.

#include <QString>

#include <optional>

namespace kp {

/// What a money field's text reads as.
struct MoneyReading
{
    enum class Kind {
        Blank, ///< nothing typed (spaces and "₺" alone count as nothing)
        Amount, ///< exactly one amount, in value
        Refused, ///< text that is not exactly one amount
    };
    Kind kind = Kind::Blank;
    double value = 0;
};

/// Reads the text by the rule above. A leading "-" is read, so validators can refuse negative
/// amounts with their own message. Spaces, no-break spaces and "₺" are ignored.
MoneyReading readMoneyText(const QString &text);

/// The typed amount, or none when the text is blank or refused.
std::optional<double> readMoneyInput(const QString &text);

/// The message a money field shows next to itself for refused text (translated), or an empty
/// text when the field is blank or reads as an amount.
QString moneyInputError(const QString &text);

/// The amount rounded to the kuruş, with exactly two decimals in the language's decimal mark
/// and no grouping ("200,00" in Turkish): what a quick button writes into a money field.
QString moneyFieldText(double amount);

/// The amount in whole kuruş (rounded by roundToKurus), for comparisons that must not trip
/// over binary fractions. Only for amounts within the money limit.
qint64 toCents(double amount);

/// The text shown after an amount field: "₺" for lira, else the currency code.
QString currencySuffix(const QString &currency);

} // namespace kp
