#pragma once

// The version each local edit was made from, kept by the ledger itself so that no writer can
// forget it. For every synced table two rules hold, enforced by one trigger per table:
//
//   - an edit (a write that sets needs_sync = 1 on a row that was synced, or that gives a
//     waiting row a new updated_at) is never stamped earlier than the version it was made
//     from: a computer whose clock is behind stamps it one second after that version, so an
//     edit made after seeing another one is always the later one (a row only marked for
//     upload again, its stamp untouched, keeps its stamp);
//   - the edit's bases (the updated_at and the server's version, server_updated_at, of the
//     synced version it was made from; none for a row never synced), the stamp of this
//     computer's latest edit of the row and the columns its edits changed are kept in
//     sync_edit_versions: the upload sends the server version as the edit's base, so the
//     server tells an edit that saw the version it holds from a concurrent one, and the
//     conflict card and "keep mine" name the columns this computer changed.
//
// Writes that come from the server (needs_sync = 0) and derived columns written without a new
// updated_at fire nothing.

#include "database/sqlite_connection.h"

namespace kp::db {

/// The table the triggers write: (table_name, record_id) → base_version, edited_version (Unix
/// seconds as the synced tables store updated_at), base_server_version, edited_server_version
/// (the server's versions in microseconds since 1970, as server_updated_at is kept locally)
/// and edited_columns ("name,phone,": the columns the waiting edits changed, and those of this
/// computer's taken edit the new one was made on while that edit is still known as its own).
inline constexpr const char *kEditVersionsTable = "sync_edit_versions";

/// The name of each table's trigger, followed by the table's name (a new name whenever the
/// trigger's text changes, so every ledger takes the new one at its next opening).
inline constexpr const char *kEditVersionTriggerPrefix = "kp_edit_versions_2_";

/// The one-row table that names this ledger's computer to the server ("id": 32 hex digits,
/// made once at random): the server tells one computer's writes from another's by it.
inline constexpr const char *kSyncDeviceTable = "sync_device";

/// Where an unfinished first download of a business stands, kept with its rows: one row per
/// business with table_name '' while the download runs (its mark), and per table the (stamp,
/// last_id) of the last row merged, written in the transaction that merged it. A download
/// killed mid-way resumes from there; the finished download deletes the business's rows.
inline constexpr const char *kDownloadProgressTable = "sync_download_progress";

/// The sales each customer's deletion made on this computer was made knowing of:
/// (customer_id, sale_id), taken by a trigger when the deletion is written, with one row of
/// sale_id '' marking that the list was taken; dropped when the customer is live again.
inline constexpr const char *kDeletionSeenSalesTable = "sync_deletion_seen_sales";

/// Creates the tables (the device's id once) and the triggers of every synced table the file holds
/// (those present and missing alike are fine: nothing is made twice). Runs inside the migration's
/// transaction.
void installEditVersionTracking(SqliteConnection &c);

} // namespace kp::db
