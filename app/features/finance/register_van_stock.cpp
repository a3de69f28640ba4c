/*
 * Holds the process-wide van stock in a function-local static, empty until setInstance fills it;
 * callers get their own shared pointer.
 */
#include "features/finance/register_van_stock.h"

namespace kp {

namespace {

std::shared_ptr<RegisterVanStock> &slot()
{
    static std::shared_ptr<RegisterVanStock> vanStock;
    return vanStock;
}

} // namespace

std::shared_ptr<RegisterVanStock> RegisterVanStock::instance()
{
    return slot();
}

void RegisterVanStock::setInstance(std::shared_ptr<RegisterVanStock> vanStock)
{
    slot() = std::move(vanStock);
}

} // namespace kp
