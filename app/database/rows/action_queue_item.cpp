/*
 * Expands the macros that define the `action_queue` row and partial-write records.
 */
#include "database/rows/action_queue_item.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(ActionQueueItem, KP_ACTION_QUEUE)
KP_DEFINE_COMPANION(ActionQueueCompanion)

} // namespace kp::db
