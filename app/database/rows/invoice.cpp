/*
 * Expands the macros that define the `invoices` row and partial-write records.
 */
#include "database/rows/invoice.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Invoice, KP_INVOICES)
KP_DEFINE_COMPANION(InvoicesCompanion)

} // namespace kp::db
