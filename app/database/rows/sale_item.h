#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct SaleItemsCompanion;

/// One row of `sale_items`: a product line of a sale.
struct SaleItem
{
    KP_ROW_RECORD(SaleItem, SaleItemsCompanion, KP_SALE_ITEMS)
    KP_ROW_COPY_WITH(SaleItem, SaleItemsCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `sale_items`: each field present or absent.
struct SaleItemsCompanion
{
    KP_COMPANION(SaleItemsCompanion, SaleItem, KP_SALE_ITEMS)
    KP_COMPANION_INSERT(SaleItemsCompanion, KP_SALE_ITEMS)
};

KP_DEFINE_COMPANION_INSERT(SaleItemsCompanion, KP_SALE_ITEMS)

KP_RECORD_HASH(SaleItem)
KP_RECORD_HASH(SaleItemsCompanion)

} // namespace kp::db
