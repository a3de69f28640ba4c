/*
 * Generates the deletion record's code; no companion exists to define here.
 */
#include "database/rows/sync_deletion.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(SyncDeletion, KP_SYNC_DELETIONS)

} // namespace kp::db
