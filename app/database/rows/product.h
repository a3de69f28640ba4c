#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct ProductsCompanion;

/// One row of `products`: a product with its prices, stock and units.
struct Product
{
    KP_ROW_RECORD(Product, ProductsCompanion, KP_PRODUCTS)
    KP_ROW_COPY_WITH(Product, ProductsCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `products`: each field present or absent.
struct ProductsCompanion
{
    KP_COMPANION(ProductsCompanion, Product, KP_PRODUCTS)
    KP_COMPANION_INSERT(ProductsCompanion, KP_PRODUCTS)
};

KP_DEFINE_COMPANION_INSERT(ProductsCompanion, KP_PRODUCTS)

KP_RECORD_HASH(Product)
KP_RECORD_HASH(ProductsCompanion)

} // namespace kp::db
