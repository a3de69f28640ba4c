/*
 * Generates the out-of-line code behind the supplier payment record and its companion.
 */
#include "database/rows/supplier_payment.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(SupplierPayment, KP_SUPPLIER_PAYMENTS)
KP_DEFINE_COMPANION(SupplierPaymentsCompanion)

} // namespace kp::db
