/*
 * Generates the out-of-line code behind the stock movement record and companion.
 */
#include "database/rows/stock_movement.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(StockMovement, KP_STOCK_MOVEMENTS)
KP_DEFINE_COMPANION(StockMovementsCompanion)

} // namespace kp::db
