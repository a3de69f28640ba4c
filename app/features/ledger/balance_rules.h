#pragma once

// How a shop reads a balance. Sums of doubles leave crumbs (0.1 + 0.2 − 0.3 is not 0), and a
// customer who paid exactly what they owed must never be shown as "BORÇLU ₺0,00": every sign
// test and every summary treats a magnitude below half a kuruş as a settled account.

#include <cmath>

namespace kp {

/// Below this magnitude an amount counts as zero.
inline constexpr double kSettledBelow = 0.005;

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
