/*
 * Generates the sale line record's code, with copy-with and to-columns functions, and that of its
 * companion.
 */
#include "database/rows/sale_item.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(SaleItem, KP_SALE_ITEMS)
KP_DEFINE_ROW_COPY_WITH(SaleItem, SaleItemsCompanion)
KP_DEFINE_ROW_TO_COLUMNS(SaleItem)
KP_DEFINE_COMPANION(SaleItemsCompanion)

} // namespace kp::db
