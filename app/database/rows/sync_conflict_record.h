#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct SyncConflictsCompanion;

/// One row of `sync_conflicts`: a local change that a server version overwrote.
struct SyncConflictRecord
{
    KP_ROW_RECORD(SyncConflictRecord, SyncConflictsCompanion, KP_SYNC_CONFLICTS)
};

/// A partial write of `sync_conflicts`: each field present or absent.
struct SyncConflictsCompanion
{
    KP_COMPANION(SyncConflictsCompanion, SyncConflictRecord, KP_SYNC_CONFLICTS)
    KP_COMPANION_INSERT(SyncConflictsCompanion, KP_SYNC_CONFLICTS)
};

KP_DEFINE_COMPANION_INSERT(SyncConflictsCompanion, KP_SYNC_CONFLICTS)

KP_RECORD_HASH(SyncConflictRecord)
KP_RECORD_HASH(SyncConflictsCompanion)

} // namespace kp::db
