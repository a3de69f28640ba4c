/*
 * Expands the macros that define the OrderItem row and partial-write records.
 */
#include "database/rows/order_item.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(OrderItem, KP_ORDER_ITEMS)
KP_DEFINE_COMPANION(OrderItemsCompanion)

} // namespace kp::db
