/*
 * Registers the factory under the exact string key SupplierScreenState::provider() looks up, so
 * both must change together.
 */
#include "features/finance/finance_state_holders.h"

#include "core/state_holders.h"
#include "features/finance/finance_provider.h"

namespace kp {

void registerFinanceStateHolders(StateHolders &holders)
{
    holders.setFactory(
        QStringLiteral("FinanceProvider"), [](StateHolders &) { return new FinanceProvider(); });
}

} // namespace kp
