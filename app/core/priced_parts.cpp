#include "core/priced_parts.h"

#include "core/money.h"

#include <cmath>

namespace kp {

QList<PricedPart> partsCarryingTotal(double quantity, double total)
{
    const double target = roundToKurus(total);
    if (!(quantity > 0) || !std::isfinite(quantity) || !isMoneyWithinLimit(target))
        return { { quantity, total / quantity } };
    const auto same = [](double a, double b) { return std::abs(a - b) < kSettledBelow; };
    const double share = roundToKurus(target / quantity);
    if (same(lineAmount(quantity, share), target))
        return { { quantity, share } };
    if (quantity > 1) {
        const double first = lineAmount(quantity - 1, share);
        const double last = roundToKurus(target - first);
        if (last >= 0)
            return { { quantity - 1, share }, { 1, last } };
    } else {
        // Below one unit a kuruş of price moves the amount by less than a kuruş: a price near
        // the share gives the total exactly.
        const int reach = int(std::ceil(1.0 / quantity)) + 1;
        for (int step = 1; step <= reach && step <= 100000; ++step)
            for (const int sign : { 1, -1 }) {
                const double price = roundToKurus(share + sign * step / 100.0);
                if (price >= 0 && same(lineAmount(quantity, price), target))
                    return { { quantity, price } };
            }
    }
    return { { quantity, share } };
}

} // namespace kp
