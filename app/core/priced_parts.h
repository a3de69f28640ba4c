#pragma once

// A line whose amount was said as a whole ("3 ekmek 10 lira") written so that its kuruş add
// up to what was said, where one unit price to the kuruş cannot give it back.
//
//   for (const PricedPart &p : partsCarryingTotal(3, 10)) write(p.quantity, p.unitPrice);
//   // 2 × 3,33 and 1 × 3,34

#include <QList>

namespace kp {

/// One part of a line, written at one unit price in kuruş.
struct PricedPart
{
    double quantity = 0;
    double unitPrice = 0;
    bool operator==(const PricedPart &) const = default;
};

/// The line of `quantity` whose amount must be `total`, as parts whose lineAmounts add up to
/// the total to the kuruş. One part when a kuruş unit price gives the total back (or, below one
/// unit, a price within the kuruş of it does); else all but the last unit at the total's share
/// and the last unit carrying the remainder (10 for 3: 2 × 3,33 and 1 × 3,34). A quantity that
/// is not above 0 or a total that is not a finite amount comes back as one part at
/// total / quantity, for the writer's checks to refuse.
QList<PricedPart> partsCarryingTotal(double quantity, double total);

} // namespace kp
