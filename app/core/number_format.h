#pragma once

// Money, numbers and typed amounts as a Turkish shop reads them. Everything here follows the
// translation service's current language: Turkish writes "1.234,56", every other language
// "1,234.56". Typed amounts are read by readMoneyText (money_input_rules.h), which takes a "."
// or "," before one or two final digits as the decimal mark in every language. A value that is
// not a finite number is written "—" by every formatter here.

#include <QString>

#include <optional>

namespace kp {

/// "," in Turkish, "." otherwise.
QString decimalSeparator();
/// "." in Turkish, "," otherwise.
QString groupingSeparator();

/// The amount in the currency's own form: Turkish "₺1.234,50", "$1,234.50", "1.234,50 €" (with
/// a no-break space); English "₺1,234.50", "XYZ1,234.50". A negative amount leads with "-"
/// ("-₺1.234,56"), never with brackets. An unknown currency shows as lira in Turkish.
QString formatMoney(double amount, const QString &currency = QStringLiteral("TRY"));

/// A whole x without decimals ("3"), else exactly two decimals ("3.46"); "." as point, no
/// grouping, whatever the language.
QString formatNumber(double x);

/// A quantity: whole ("2"), else up to three decimals without trailing zeros ("2,5" in
/// Turkish, "2.5" otherwise; "1,235" for 1.23456). No grouping.
QString formatQuantity(double x);

/// An amount to prefill an amount field: "" for zero, "1.234,50", "1.234", "-7,25".
QString formatAmountPlain(double amount);

/// Groups a run of digits by threes from the right with the grouping separator; a text shorter
/// than four characters is returned as it is.
QString groupThousands(const QString &digits);

/// A typed quantity: digits with at most one "," or "." as the decimal mark in every language
/// ("1,5" and "1.5" are 1.5, "1,250" kg is 1.25); quantities are never grouped. None for blank
/// text, letters, a second mark or a value that is not a finite number.
std::optional<double> readQuantityText(const QString &text);

/// A text that counts something ("{0} ürün"): for a count of one the entry "<key> [1]" is
/// looked up first, so English says "1 product" where Turkish, which never inflects after a
/// number, keeps its one text.
QString countText(const QString &key, qint64 count);

/// x rounded to the given number of decimals on its exact binary value, an exact tie away from
/// zero, written with "." and no grouping.
QString fixedDecimals(double x, int decimals);

} // namespace kp
