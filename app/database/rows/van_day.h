#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct VanDaysCompanion;

/// One row of `van_days`: the working day of a sales van.
struct VanDay
{
    KP_ROW_RECORD(VanDay, VanDaysCompanion, KP_VAN_DAYS)
};

/// A partial write of `van_days`: each field present or absent.
struct VanDaysCompanion
{
    KP_COMPANION(VanDaysCompanion, VanDay, KP_VAN_DAYS)
    KP_COMPANION_INSERT(VanDaysCompanion, KP_VAN_DAYS)
};

KP_DEFINE_COMPANION_INSERT(VanDaysCompanion, KP_VAN_DAYS)

KP_RECORD_HASH(VanDay)
KP_RECORD_HASH(VanDaysCompanion)

} // namespace kp::db
