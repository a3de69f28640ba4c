/*
 * Generates the out-of-line code behind the van day record and companion.
 */
#include "database/rows/van_day.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(VanDay, KP_VAN_DAYS)
KP_DEFINE_COMPANION(VanDaysCompanion)

} // namespace kp::db
