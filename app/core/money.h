#pragma once

// The ledger's money rules in one place. Amounts stay doubles (the stored files and the
// backend keep them as REAL), so three rules keep them honest:
//  - every amount is rounded to the kuruş where it is written (roundToKurus), so sums of
//    0.1 + 0.2 − 0.3 leave exactly 0 behind instead of a crumb;
//  - an amount whose magnitude reaches one trillion is refused (isMoneyWithinLimit): above it a
//    double can no longer hold every kuruş, and 1e15 + 0.01 would silently lose the kuruş;
//  - every sign test on a balance goes through balanceSign, which also reads balances written
//    before rounding existed (a crumb below half a kuruş counts as settled).
//
//   if (!isMoneyWithinLimit(amount)) throw ValidationFailure(moneyLimitError());
//   balance = roundToKurus(balance + change);

#include <QString>

#include <cmath>
#include <limits>

namespace kp {

/// Amounts at or above this magnitude (one trillion lira) are refused.
inline constexpr double kMoneyLimit = 1e12;

/// Below this magnitude an amount counts as zero.
inline constexpr double kSettledBelow = 0.005;

/// The amount rounded to two decimals, a tie away from zero (0.125 → 0.13, −0.125 → −0.13).
/// The tie is decided on the decimal the user typed, not on its binary neighbour: 1.005 is
/// stored as 1.00499999999999989…, and a shop expects it to round to 1.01. The scaled value is
/// therefore nudged by a few units in its last place before rounding, which moves only values
/// that no typed amount can tell apart from a tie. Zero is never negative; a value at or above
/// the money limit, or not a finite number, comes back as it is, for the caller's limit check
/// to refuse.
inline double roundToKurus(double amount)
{
    if (!(std::abs(amount) < kMoneyLimit))
        return amount;
    const double scaled = amount * 100.0;
    const double nudge = std::abs(scaled) * 8 * std::numeric_limits<double>::epsilon();
    return std::round(scaled + std::copysign(nudge, scaled)) / 100.0 + 0.0;
}

/// A sale line's amount as the ledger writes it: the quantity times the unit price rounded to
/// the kuruş, rounded to the kuruş again. Every screen that shows a line or a total before the
/// save computes it by this rule, so what it shows is what the ledger writes.
inline double lineAmount(double quantity, double unitPrice)
{
    return roundToKurus(quantity * roundToKurus(unitPrice));
}

/// True for a finite amount whose magnitude is below kMoneyLimit.
inline bool isMoneyWithinLimit(double amount)
{
    return std::isfinite(amount) && std::abs(amount) < kMoneyLimit;
}

/// The message for an amount refused by isMoneyWithinLimit, in the current language.
QString moneyLimitError();

/// True when the amount is zero for the shop (|amount| < 0.005; NaN counts as zero).
inline bool isSettledAmount(double amount)
{
    return !(std::abs(amount) >= kSettledBelow);
}

/// +1 when the customer owes, −1 when the business owes, 0 when settled.
inline int balanceSign(double balance)
{
    if (isSettledAmount(balance))
        return 0;
    return balance > 0 ? 1 : -1;
}

} // namespace kp
