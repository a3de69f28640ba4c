/*
 * Registers factories that build each product holder on the process-wide ProductRepository.
 */
#include "features/products/product_state_holders.h"

#include "core/state_holders.h"
#include "features/products/product_provider.h"
#include "features/products/stock_provider.h"

namespace kp {

void registerProductStateHolders(StateHolders &holders)
{
    holders.setFactory(QStringLiteral("ProductProvider"),
        [](StateHolders &) { return new ProductProvider(ProductRepository::instance()); });
    // Every StockProvider built here gets a StockEntryService of its own, while the repository is
    // the one ProductProvider also uses.
    holders.setFactory(QStringLiteral("StockProvider"), [](StateHolders &) {
        return new StockProvider(
            ProductRepository::instance(), std::make_shared<StockEntryService>());
    });
}

} // namespace kp
