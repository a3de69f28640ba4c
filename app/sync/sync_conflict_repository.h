#pragma once

// The open sync conflicts of a business and their acknowledgement. A conflict records that a
// download replaced a local row that still had unsent changes; acknowledging it closes the
// record (resolution "server") and changes nothing in the business's data; "keep mine" writes
// the local version back as a new edit (resolution "local").

#include "database/rows/sync_conflict_record.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace kp::sync {

/// The conflicts of the business whose resolution is still empty, newest first.
QVector<db::SyncConflictRecord> openConflicts(db::SqliteConnection &c, const QString &businessId);

/// Closes one conflict: resolution "server", resolved_at `now`; no other column changes and the
/// row stays. Acknowledging a closed conflict again only writes the same values again.
void acknowledgeConflict(db::SqliteConnection &c, const QString &conflictId, const QDateTime &now);

/// "Keep mine": writes the columns the conflict names (those this computer's edit changed;
/// every column for a conflict that names none) of the local version it kept back into its
/// row, over the version that replaced it, as a new edit of this computer (waiting for upload,
/// stamped now and never before the version it replaces, made from the version the lost edit
/// was made from, so the server takes it as concurrent and tells a computer whose edit of such
/// a column it replaces), then closes the conflict with resolution "local". Bookkeeping and derived
/// columns are not written back, nor a state the row can no longer leave (a deletion, a cancel).
/// Throws AppFailure "conflict_not_restorable" when the conflict holds no local version or its row
/// is gone or deleted; nothing is written then.
void keepLocalVersion(db::SqliteConnection &c, const QString &conflictId, const QDateTime &now);

} // namespace kp::sync
