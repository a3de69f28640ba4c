#pragma once

// The rows that wait for upload (needs_sync = 1), read from the database through the row
// records and turned into their upload content (uploadRowContent: the server form and the
// version each edit was made from). Runs on the database thread, inside a
// DatabaseHandle job:
//
//   co_await handle.job([table, businessId, options](db::SqliteConnection &c) {
//       return sync::waitingServerRows(c, table, businessId, options);
//   });

#include "database/column_values.h"
#include "database/sqlite_connection.h"
#include "sync/server_row_format.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kp::sync {

/// The rows of `table` waiting for upload in the run of one business, in server form and in
/// rowid order:
///   - businesses: every waiting row of every business on this computer;
///   - sale_items: the waiting rows whose sale belongs to the business (any state), and
///     payments: those whose credit belongs to it; both carry the run's business id;
///   - every other table: the waiting rows with that business_id.
/// `options.runBusinessId` is set to `businessId` when empty. Empty for a table that is not
/// uploaded. Engine errors and unreadable stored values (RowReadError) throw.
QVector<QJsonObject> waitingServerRows(db::SqliteConnection &c, const QString &table,
    const QString &businessId, const PushOptions &options = {});
/// One page of the waiting rows of waitingServerRows, for a run that queues a long table in
/// parts: the rows after `afterRowid` in rowid order, at most `limit` of them, in server form;
/// `lastRowid` is the rowid of the page's last row (the next page's `afterRowid`), and stays
/// `afterRowid` for an empty page. The versions the page's edits were made from are read once
/// for the page.
struct WaitingPage
{
    QVector<QJsonObject> rows;
    qint64 lastRowid = 0;
};
WaitingPage waitingServerRowsPage(db::SqliteConnection &c, const QString &table,
    const QString &businessId, const PushOptions &options, qint64 afterRowid, int limit);

/// The same rows in their ordered form (the text that is queued and sent keeps this order).
QVector<db::OrderedJsonObject> waitingServerRowsOrdered(db::SqliteConnection &c,
    const QString &table, const QString &businessId, const PushOptions &options = {});

/// The stored row of an uploaded `table` with `id` (deleted or not) as a generic row of plain
/// values, or none when there is no such row or the table is not uploaded.
std::optional<db::ColumnValues> currentLocalRow(
    db::SqliteConnection &c, const QString &table, const QString &id);

/// The stored rows of an uploaded `table` with these ids (deleted or not), by id, read with one
/// statement per kIdsPerStatement ids; an id without a row is absent from the answer, and the
/// answer is empty for a table that is not uploaded.
QHash<QString, db::ColumnValues> currentLocalRows(
    db::SqliteConnection &c, const QString &table, const QStringList &ids);

/// The current local row of `table` with `id` in server form, or none when no such row exists
/// or the table is not uploaded.
std::optional<QJsonObject> currentServerRow(db::SqliteConnection &c, const QString &table,
    const QString &id, const PushOptions &options = {});

} // namespace kp::sync
