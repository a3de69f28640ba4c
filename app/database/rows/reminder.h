#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct RemindersCompanion;

/// One row of `reminders`: a dated reminder, tied to an order or a customer or neither.
struct Reminder
{
    KP_ROW_RECORD(Reminder, RemindersCompanion, KP_REMINDERS)
};

/// A partial write of `reminders`: each field present or absent.
struct RemindersCompanion
{
    KP_COMPANION(RemindersCompanion, Reminder, KP_REMINDERS)
    KP_COMPANION_INSERT(RemindersCompanion, KP_REMINDERS)
};

KP_DEFINE_COMPANION_INSERT(RemindersCompanion, KP_REMINDERS)

KP_RECORD_HASH(Reminder)
KP_RECORD_HASH(RemindersCompanion)

} // namespace kp::db
