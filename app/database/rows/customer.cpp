/*
 * Expands the macros that define the `customers` records, including the row's copy-with and
 * to-columns parts.
 */
#include "database/rows/customer.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Customer, KP_CUSTOMERS)
KP_DEFINE_ROW_COPY_WITH(Customer, CustomersCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Customer)
KP_DEFINE_COMPANION(CustomersCompanion)

} // namespace kp::db
