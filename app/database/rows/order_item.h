#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct OrderItemsCompanion;

/// One row of `order_items`: a line of an order.
struct OrderItem
{
    KP_ROW_RECORD(OrderItem, OrderItemsCompanion, KP_ORDER_ITEMS)
};

/// A partial write of `order_items`: each field present or absent.
struct OrderItemsCompanion
{
    KP_COMPANION(OrderItemsCompanion, OrderItem, KP_ORDER_ITEMS)
    KP_COMPANION_INSERT(OrderItemsCompanion, KP_ORDER_ITEMS)
};

KP_DEFINE_COMPANION_INSERT(OrderItemsCompanion, KP_ORDER_ITEMS)

KP_RECORD_HASH(OrderItem)
KP_RECORD_HASH(OrderItemsCompanion)

} // namespace kp::db
