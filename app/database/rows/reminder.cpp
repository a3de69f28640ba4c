/*
 * Generates the reminder record's and its companion's function bodies, outside the header.
 */
#include "database/rows/reminder.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Reminder, KP_REMINDERS)
KP_DEFINE_COMPANION(RemindersCompanion)

} // namespace kp::db
