/*
 * Generates the sale record's code, including its copy-with and to-columns functions, plus its
 * companion's.
 */
#include "database/rows/sale.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Sale, KP_SALES)
KP_DEFINE_ROW_COPY_WITH(Sale, SalesCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Sale)
KP_DEFINE_COMPANION(SalesCompanion)

} // namespace kp::db
