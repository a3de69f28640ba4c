/*
 * Keeps the one van stock the whole process shares: setInstance() replaces it and instance() hands
 * out shared ownership.
 */
#include "features/ledger/sale_van_stock.h"

#include "core/process_wide.h"

namespace kp {

std::shared_ptr<SaleVanStock> SaleVanStock::instance()
{
    return processWideSlot<SaleVanStock>();
}

void SaleVanStock::setInstance(std::shared_ptr<SaleVanStock> vanStock)
{
    processWideSlot<SaleVanStock>() = std::move(vanStock);
}

} // namespace kp
