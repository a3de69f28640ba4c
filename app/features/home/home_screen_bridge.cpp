#include "features/home/home_screen_bridge.h"

namespace kp {

void HomeScreenBridge::updateSummary(const QString &, int, const QString &, double)
{
    // The desktop has no home-screen panel to hand the summary to.
}

} // namespace kp
