/*
 * Expands the macros that define the `orders` row and partial-write records.
 */
#include "database/rows/order.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Order, KP_ORDERS)
KP_DEFINE_COMPANION(OrdersCompanion)

} // namespace kp::db
