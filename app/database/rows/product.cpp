/*
 * Generates the out-of-line members of both product records, including the row's copyWith and
 * toColumns.
 */
#include "database/rows/product.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Product, KP_PRODUCTS)
KP_DEFINE_ROW_COPY_WITH(Product, ProductsCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Product)
KP_DEFINE_COMPANION(ProductsCompanion)

} // namespace kp::db
