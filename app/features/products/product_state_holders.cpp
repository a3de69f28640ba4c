#include "features/products/product_state_holders.h"

#include "features/products/product_provider.h"
#include "features/products/stock_provider.h"
#include "core/state_holders.h"

namespace kp {

void registerProductStateHolders(StateHolders &holders)
{
    holders.setFactory(QStringLiteral("ProductProvider"),
        [](StateHolders &) { return new ProductProvider(ProductRepository::instance()); });
    holders.setFactory(QStringLiteral("StockProvider"), [](StateHolders &) {
        return new StockProvider(
            ProductRepository::instance(), std::make_shared<StockEntryService>());
    });
}

} // namespace kp
