/*
 * Expands the shared macros into the out-of-line members of both payment records.
 */
#include "database/rows/payment.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Payment, KP_PAYMENTS)
KP_DEFINE_COMPANION(PaymentsCompanion)

} // namespace kp::db
