#pragma once

// How a share in percent is written for a shop owner.

#include <QString>

namespace kp {

/// A share in percent, one decimal at most and none when it is whole, as the language writes
/// it: "%12,5" and "%100" in Turkish, "12.5%" and "100%" in English.
QString formatPercent(double percent);

} // namespace kp
