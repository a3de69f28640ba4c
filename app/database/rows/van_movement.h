#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct VanMovementsCompanion;

/// One row of `van_movements`: goods loaded, sold, returned or adjusted on a van day.
struct VanMovement
{
    KP_ROW_RECORD(VanMovement, VanMovementsCompanion, KP_VAN_MOVEMENTS)
};

/// A partial write of `van_movements`: each field present or absent.
struct VanMovementsCompanion
{
    KP_COMPANION(VanMovementsCompanion, VanMovement, KP_VAN_MOVEMENTS)
    KP_COMPANION_INSERT(VanMovementsCompanion, KP_VAN_MOVEMENTS)
};

KP_DEFINE_COMPANION_INSERT(VanMovementsCompanion, KP_VAN_MOVEMENTS)

KP_RECORD_HASH(VanMovement)
KP_RECORD_HASH(VanMovementsCompanion)

} // namespace kp::db
