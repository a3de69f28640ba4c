#pragma once

// The version each local edit was made from, kept by the ledger itself so that no writer can
// forget it. For every synced table two rules hold, enforced by one trigger per table:
//
//   - an edit (a write that sets needs_sync = 1 on a row that was synced, or that gives a
//     waiting row a new updated_at) is never stamped earlier than the version it was made
//     from: a computer whose clock is behind stamps it one second after that version, so an
//     edit made after seeing another one is always the later one (a row only marked for
//     upload again, its stamp untouched, keeps its stamp);
//   - the edit's base (the updated_at of the synced version it was made from, none for a row
//     never synced) and the stamp of this computer's latest edit of the row are kept in
//     sync_edit_versions, which the upload sends and the merge reads to tell a concurrent
//     edit from one that saw this computer's version.
//
// Writes that come from the server (needs_sync = 0) and derived columns written without a new
// updated_at fire nothing.

#include "database/sqlite_connection.h"

namespace kp::db {

/// The table the triggers write: (table_name, record_id) → base_version, edited_version, both
/// Unix seconds as the synced tables store updated_at.
inline constexpr const char *kEditVersionsTable = "sync_edit_versions";

/// Creates the table and the triggers of every synced table the file holds (those present and
/// missing alike are fine: nothing is made twice). Runs inside the migration's transaction.
void installEditVersionTracking(SqliteConnection &c);

} // namespace kp::db
