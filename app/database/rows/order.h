#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct OrdersCompanion;

/// One row of `orders`: a customer order of a business.
struct Order
{
    KP_ROW_RECORD(Order, OrdersCompanion, KP_ORDERS)
};

/// A partial write of `orders`: each field present or absent.
struct OrdersCompanion
{
    KP_COMPANION(OrdersCompanion, Order, KP_ORDERS)
    KP_COMPANION_INSERT(OrdersCompanion, KP_ORDERS)
};

KP_DEFINE_COMPANION_INSERT(OrdersCompanion, KP_ORDERS)

KP_RECORD_HASH(Order)
KP_RECORD_HASH(OrdersCompanion)

} // namespace kp::db
