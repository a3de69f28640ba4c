#pragma once

// Marking an uploaded row synced, and the test that drops a queued upsert which would
// overwrite a newer server version. Both run on the database thread.

#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace kp::sync {

enum class MarkOutcome {
    /// needs_sync = 0 and last_synced_at = now were written.
    marked,
    /// The local row differs from what was uploaded; it keeps waiting and goes up again.
    changedSinceUpload,
    /// No local row has the uploaded id.
    missing,
    /// business_members: rows only read from the server; nothing is written or reported.
    notMarked,
    /// Not an uploaded table: nothing written, the name is reported through logError.
    unknownTable,
};

/// Marks the row synced (needs_sync = 0, last_synced_at = now; nothing else is written) only
/// while the current local row, in server form, equals the uploaded data. Local times are whole
/// seconds, so an edit in the same second as the uploaded version keeps its updated_at: only a
/// comparison of the whole server form tells it apart. The current row is mapped the way the
/// upload mapped it (the business id it carried; purchase_price only when it carried one, so
/// the staff form still matches), and every key of either side must agree (an assignee set
/// since the upload keeps the row waiting). "updated_at" is compared as whole seconds and left
/// out when the data has none that reads as a time. Database errors throw.
MarkOutcome markSyncedIfUnchanged(db::SqliteConnection &c, const QString &table,
    const QJsonObject &uploadedData, const QDateTime &now);

/// markSyncedIfUnchanged for each uploaded row of one table, by the same rule, answering one
/// outcome per row in order: the current rows are read once (a statement per 500 ids) and the
/// rows that are marked are written together, so a batch of hundreds costs a few statements.
QVector<MarkOutcome> markAllSyncedIfUnchanged(db::SqliteConnection &c, const QString &table,
    const QVector<QJsonObject> &uploaded, const QDateTime &now);

/// markAllSyncedIfUnchanged's judgement alone, writing nothing: per uploaded row, marked when
/// the local row is unchanged since the upload, changedSinceUpload, missing, notMarked or
/// unknownTable.
QVector<MarkOutcome> uploadOutcomes(
    db::SqliteConnection &c, const QString &table, const QVector<QJsonObject> &uploaded);

/// True when the local row was replaced by a newer server version after the upsert was queued:
/// it has needs_sync = 0 and a stored updated_at later than the payload's "updated_at". Such an
/// upsert must be dropped unsent, or it would overwrite the newer version (or revive a row
/// deleted on the server). False for a missing row, a payload without a readable "updated_at",
/// and a table that is not uploaded.
bool isStaleUpsert(db::SqliteConnection &c, const QString &table, const QJsonObject &uploadedData);

/// isStaleUpsert for each queued row of one table, answering one flag per row in order; the
/// current rows are read once (a statement per 500 ids).
QVector<bool> staleUpserts(
    db::SqliteConnection &c, const QString &table, const QVector<QJsonObject> &uploaded);

} // namespace kp::sync
