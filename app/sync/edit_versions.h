#pragma once

// What the sync engine reads and writes of the ledger's edit versions (kept by the triggers of
// database/migrations/edit_version_tracking.h): the base an upload carries, whether the
// version a row holds is this computer's own edit, and the content of one uploaded row. All
// of it runs on the database thread with the connection it is given.
//
//   db::OrderedJsonObject row = uploadRowContent(c, QStringLiteral("customers"), columns, options);
//   // … the server form of the row, with "base_updated_at" the version it was edited from

#include "database/column_values.h"
#include "database/rows/ordered_json.h"
#include "database/sqlite_connection.h"
#include "sync/server_row_format.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kp::sync {

/// The key under which an upload carries the version its edit was made from, and under which
/// a server row names the version its latest writer had seen.
inline const QString kBaseUpdatedAtKey = QStringLiteral("base_updated_at");

/// The updated_at (Unix seconds) of the synced version the row's waiting edit was made from;
/// none for a row never synced here, or edited before this was kept.
std::optional<qint64> editBaseSeconds(
    db::SqliteConnection &c, const QString &table, const QString &id);

/// The stamp of this computer's latest edit of the row, or none when it never edited the
/// version it holds (the row came from the server, or was edited before this was kept).
std::optional<qint64> ownEditSeconds(
    db::SqliteConnection &c, const QString &table, const QString &id);

/// Forgets the row's edit version: the version the row holds now is the server's.
void forgetEditVersion(db::SqliteConnection &c, const QString &table, const QString &id);

/// The content of one uploaded row: its server form (pushRowOrdered) and the version its edit
/// was made from under "base_updated_at" (null when not known). One row at a time, so an
/// upload of many rows builds each the same way.
db::OrderedJsonObject uploadRowContent(db::SqliteConnection &c, const QString &table,
    const db::ColumnValues &row, const PushOptions &options);
/// The same content with the base version already read (editBases).
db::OrderedJsonObject uploadRowContent(const QString &table, const db::ColumnValues &row,
    const PushOptions &options, std::optional<qint64> baseSeconds);

/// A base version (Unix seconds) as the upload carries it under "base_updated_at".
QString baseVersionText(qint64 baseSeconds);

/// The base versions (Unix seconds) of these rows of `table` that have one, by row id: one
/// statement per 500 ids.
QHash<QString, qint64> editBases(
    db::SqliteConnection &c, const QString &table, const QStringList &ids);

} // namespace kp::sync
