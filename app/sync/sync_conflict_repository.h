#pragma once

// The open sync conflicts of a business and their acknowledgement. A conflict records that a
// download replaced a local row that still had unsent changes; acknowledging it closes the
// record (resolution "server", the only resolution the program writes) and changes nothing in
// the business's data.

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

} // namespace kp::sync
