/*
 * Generates the out-of-line code behind the van movement record and companion.
 */
#include "database/rows/van_movement.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(VanMovement, KP_VAN_MOVEMENTS)
KP_DEFINE_COMPANION(VanMovementsCompanion)

} // namespace kp::db
