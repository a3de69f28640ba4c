#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

/// One row of `sync_deletions`: a record of a deletion. The table has no partial-write record.
struct SyncDeletion
{
    KP_ROW_RECORD(SyncDeletion, void, KP_SYNC_DELETIONS)
};

KP_RECORD_HASH(SyncDeletion)

} // namespace kp::db
