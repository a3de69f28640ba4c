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

/// What a waiting edit was made from: the synced version's updated_at (Unix seconds) and its
/// server version (microseconds since 1970), each none when not known.
struct EditBase
{
    std::optional<qint64> seconds {};
    std::optional<ServerMicros> version {};
};

/// The content of one uploaded row: its server form (pushRowOrdered), the version its edit was
/// made from under "base_updated_at" (its updated_at) and "base_version" (the server's
/// version), each null when not known, and this computer under "device_id". One row at a
/// time, so an upload of many rows builds each the same way.
db::OrderedJsonObject uploadRowContent(db::SqliteConnection &c, const QString &table,
    const db::ColumnValues &row, const PushOptions &options);
/// The same content with the base and the computer already read (editBases, thisDeviceId).
db::OrderedJsonObject uploadRowContent(const QString &table, const db::ColumnValues &row,
    const PushOptions &options, const EditBase &base, const QString &deviceId);
/// Adds the three keys of an upload's edit to a row's server form.
void addEditKeys(QJsonObject &row, const EditBase &base, const QString &deviceId);

/// The key under which a "keep mine" names the columns it writes back, joined by commas.
inline const QString kKeptColumnsKey = QStringLiteral("kept_columns");
/// The columns a waiting "keep mine" of the row writes back: those its card named and any
/// edited here since, while the row's edit is still the one kept (made from the version the
/// card's lost edit was made from, `base`). None for any other edit, and for a card that named
/// no columns (its whole row goes back). The server writes only these over a concurrent
/// version it holds, so a later edit of another column made elsewhere stays.
std::optional<QString> keptColumnsOf(
    db::SqliteConnection &c, const QString &table, const QString &id, const EditBase &base);
/// Adds keptColumnsOf to a row's server form, where it applies.
void addKeptColumns(
    db::SqliteConnection &c, const QString &table, const EditBase &base, QJsonObject &row);

/// The key under which a customer's deletion names the sales this computer held for it.
inline const QString kSeenSalesKey = QStringLiteral("seen_sales");
/// The key under which a product's deletion names the sale and order lines and stock movements
/// this computer held for it.
inline const QString kSeenRecordsKey = QStringLiteral("seen_records");
/// What a deletion was made knowing of: for a deleted customers row, under "seen_sales", the
/// ids of every sale this copy holds for it; for a deleted products row, under "seen_records",
/// the ids of every sale line, order line and stock movement it holds for it (but a sale's own
/// movements, which are never asked about); each joined by commas
/// (empty when it holds none). Nothing for a live row or any other table. The server marks each
/// live record of the row it does not name as written for a deleted one.
struct SeenRecords
{
    QString key;
    QString ids;
};
std::optional<SeenRecords> seenRecordsOf(
    db::SqliteConnection &c, const QString &table, const QString &id, bool deleted);
/// Adds seenRecordsOf to a row's server form, where it applies.
void addSeenRecords(db::SqliteConnection &c, const QString &table, QJsonObject &row);
/// Whether an upload's key is one of seenRecordsOf's or keptColumnsOf's (no column of the
/// local row).
bool isSeenRecordsKey(const QString &key);

/// A base version (Unix seconds) as the upload carries it under "base_updated_at".
QString baseVersionText(qint64 baseSeconds);

/// The bases of these rows of `table` that have one, by row id: one statement per 500 ids.
QHash<QString, EditBase> editBases(
    db::SqliteConnection &c, const QString &table, const QStringList &ids);

/// The server version of this computer's own edit of the row, once the server took it, and the
/// columns that edit changed: what a later version must have seen, or keep, for the edit to
/// stand.
struct OwnEdit
{
    std::optional<ServerMicros> version {};
    QStringList columns {};
};
std::optional<OwnEdit> ownEditOf(db::SqliteConnection &c, const QString &table, const QString &id);

/// The columns the row's waiting edits changed ("name,phone," as the trigger keeps them), each
/// once, in the order first changed.
QStringList editedColumnsOf(db::SqliteConnection &c, const QString &table, const QString &id);

/// The server took this computer's edit of the row as `version`: kept as the edit's version
/// (ownEditOf), and, when the row changed again meanwhile, as the base of the edit still
/// waiting (the next upload follows the version this computer wrote).
void rememberTakenEdit(db::SqliteConnection &c, const QString &table, const QString &id,
    ServerMicros version, bool stillWaiting);

} // namespace kp::sync
