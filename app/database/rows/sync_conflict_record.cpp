/*
 * Generates the out-of-line code behind the sync conflict record and its companion.
 */
#include "database/rows/sync_conflict_record.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(SyncConflictRecord, KP_SYNC_CONFLICTS)
KP_DEFINE_COMPANION(SyncConflictsCompanion)

} // namespace kp::db
