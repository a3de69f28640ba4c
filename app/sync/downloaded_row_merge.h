#pragma once

// How a row that another device wrote comes into this ledger. The download run hands every
// server row of a page, in the server's order and inside the page's one transaction, to
// mergeDownloadedRow; the realtime writers share applyRemoteDelete. Everything here runs on
// the database thread with the connection it is given, so a page that fails rolls back every
// row, conflict record and soft delete it wrote.
//
// The rule: a server version replaces a synced local row when it is a later server version
// (server_updated_at, kept with every row); it replaces a row whose edit waits for upload only
// when it is concurrent with that edit and the later edit by the one order of edits
// (sync/edit_order.h), as the server will decide; a deletion made elsewhere
// always wins and becomes a soft delete (only a customer brought back, whose later server
// version is live again, is live again here); a row written from server data never waits for upload
// (needs_sync 0). A one-way state (a cancel, a delivered or cancelled order, a closed van day)
// wins like a deletion: a server row that holds one brings it whatever its stamp, and a local
// row that holds one keeps it under a newer server version (waiting for upload again when its
// state had not gone up yet). A customer's balance is never taken from the server: each device
// rebuilds it from its rows after the download. When the server wins over a local change still
// waiting for upload, or over this computer's uploaded edit that the winner's writer had not
// seen (its base_version is earlier), the pair is kept in sync_conflicts (for nine tables)
// with the local version, and the row's queued uploads are dropped in the same transaction, so
// a stale upload can never overwrite the winner or revive a deleted row.
//
//   inTransaction(c, [&] {
//       for (const QJsonValue &row : page)
//           mergeDownloadedRow(c, QStringLiteral("customers"), row.toObject(), context);
//   });

#include "sync/server_row_format.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <utility>

namespace kp::db {
class SqliteConnection;
}

namespace kp::sync {

/// A server row this device cannot take: a required key missing or null, a value of the wrong
/// type, a time that does not parse, a table without a merge. The page that holds it fails.
class DownloadedRowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// What a merge works for: the business the download runs for (the fallback of rows that
/// carry no business_id, and the business of every conflict record) and the current time.
struct MergeContext
{
    QString businessId {};
    QDateTime now {};
    /// False when the caller knows that no live upload waits in the action queue (a page
    /// checks once, inside its transaction): the rows' queued uploads need no search then.
    bool uploadsMayWait = true;
    /// This computer's id (thisDeviceId); read from the ledger when empty.
    QString deviceId {};
    /// A first download: a page leaves the stock of the products it names to the rebuild of
    /// the whole business at the run's end.
    bool bulk = false;
};

/// The 23 tables the download merges, in download order: the 22 synced tables after
/// businesses and the server's product_costs between products and customers.
const QStringList &pagedDownloadTables();

/// The 22 tables a deletion made elsewhere soft-deletes, in download order.
const QStringList &remoteDeleteTables();

/// The nine tables whose local changes overwritten by a download are kept in sync_conflicts.
bool recordsConflicts(const QString &table);

/// The status is a state the table's rows never leave once they hold it (a cancelled sale or
/// credit, a delivered or cancelled order, a closed van day): a later version of another
/// column never takes it back, on any device or on the server.
bool isOneWayState(const QString &table, const QString &status);

/// Merges one downloaded server row of `table` (businesses, a paged table or product_costs)
/// into the local table. Throws DownloadedRowError for a row it cannot take and DbError when
/// the local schema refuses the write; the caller's transaction then rolls back.
void mergeDownloadedRow(db::SqliteConnection &c, const QString &table, const QJsonObject &serverRow,
    const MergeContext &context);

/// What a merged page leaves for the page loop.
struct MergedPage
{
    /// Rows merged (every row of the page).
    int rows = 0;
    /// The latest row stamp of the page, or the given starting mark when it is later.
    ServerMicros highest = 0;
    /// The (stamp, id) of the page's last row: where the next page starts.
    ServerMicros lastStamp = 0;
    QString lastId {};
};

/// The body of one downloaded page, to run inside the page's transaction: row by row in the
/// server's order, the table's merge, then for a row that carries deleted_at the soft delete,
/// whatever the merge did (not for businesses). A row's stamp is its server_updated_at, or its
/// updated_at when the server sent none. Throws like mergeDownloadedRow, and
/// DownloadedRowError for a row without a readable stamp.
MergedPage mergeDownloadedPage(db::SqliteConnection &c, const QString &table,
    const QJsonArray &rows, const MergeContext &context, ServerMicros highest);

/// The local soft delete of a row deleted elsewhere: deleted_at, updated_at, needs_sync 0,
/// last_synced_at = now, is_active 0 where the table has the flag, a sale also cancelled; the
/// row's live "sync-upsert" actions are deleted with it. A table outside remoteDeleteTables
/// logs a warning and writes nothing; an id without a local row changes nothing. Database
/// errors reach the caller.
void applyRemoteDelete(db::SqliteConnection &c, const QString &table, const QString &id,
    const QDateTime &updatedAt, const QDateTime &deletedAt, const QDateTime &now);

/// The same for a deleted server row: its "id", "updated_at" and "deleted_at" (a row without a
/// "deleted_at" is deleted at its updated_at). Throws DownloadedRowError when "id" is not a
/// text or a time does not parse.
void applyRemoteDelete(db::SqliteConnection &c, const QString &table, const QJsonObject &serverRow,
    const QDateTime &now);

/// Keeps a local change that a newer server version is about to overwrite: one unresolved
/// sync_conflicts row, written only when the local row was waiting for upload. Never throws:
/// a record that cannot be written is logged and the overwrite goes on.
/// `localRow` is the local version in server form, kept under "row" so the conflict shows what
/// was replaced (empty: not kept); `editedColumns`, kept under "columns", are the columns this
/// computer's edit changed, which the card names and "keep mine" writes back, and
/// `baseVersion`, kept under "base_version", the server version the edit was made from.
void recordServerWinsConflict(db::SqliteConnection &c, const QString &businessId,
    bool localNeedsSync, const QDateTime &localUpdatedAt, const QString &recordId,
    const QJsonObject &serverRow, ServerMicros serverUpdatedAt, const QString &table,
    const QJsonObject &localRow = {}, const QStringList &editedColumns = {},
    const QString &baseVersion = {});

/// The key under which a server row names the edits a concurrent edit wrote over without
/// having seen them, carried from version to version: an array of {"version", "device",
/// "base", "by"} (the version written over and its computer; the version the overwriting
/// edit was made from and its computer). A computer that downloads a later version still
/// learns that its edit was lost.
inline const QString kSupersededEditsKey = QStringLiteral("superseded_edits");

/// Whether the server row says this computer's edit, taken as `ownEditVersion`, was written
/// over unseen: an entry by another computer made from a version before it ("base", or none)
/// wrote over a version at or after it.
bool namesSupersededEdit(
    const QJsonObject &serverRow, const QString &deviceId, ServerMicros ownEditVersion);

/// Whether a server version that replaces the local copy (serverVersionReplaces) loses an edit
/// of this computer: a change still waiting for upload, or this computer's own edit that the
/// server took as `ownEditVersion` and that the replacing version's writer had not seen (its
/// base_version is earlier, or null: the writer knew no base; or the row names the edit as
/// superseded, namesSupersededEdit). Never for a version this
/// computer wrote, nor for a row from a server that names no versions.
bool isLostEdit(bool localNeedsSync, const std::optional<ServerMicros> &ownEditVersion,
    const QJsonObject &serverRow, const QString &deviceId);

/// Whether a server version of another computer, replacing the local copy, was made after
/// seeing this computer's own edit taken as `ownEditVersion` (no lost edit, isLostEdit): the
/// edit then stays known as this computer's, so a later version made from an earlier one
/// still loses it.
bool followsOwnEdit(bool localNeedsSync, const std::optional<ServerMicros> &ownEditVersion,
    const QJsonObject &serverRow, const QString &deviceId);

/// Before such a following version is written over the local row: the columns of this
/// computer's own edit that the version changed were written over knowingly and stop being this
/// computer's edit (a later edit here, its conflict card and "keep mine" leave them); when it
/// changed all of them, the row holds no edit of this computer and its edit version is
/// forgotten.
void keepOwnColumnsTheFollowerLeft(
    db::SqliteConnection &c, const QString &table, const QString &id, const QJsonObject &serverRow);

/// Keeps a lost edit (isLostEdit) of a table that records conflicts as an unresolved
/// sync_conflicts row, with the local version as it stands and the columns the edit changed,
/// unless the server row holds this computer's value of each of them, or is a version of a row
/// made here whose making the server took (its answer went astray); call it before the
/// overwrite. Never throws: a record that cannot be written is logged and the overwrite goes on.
void recordLostEdit(db::SqliteConnection &c, const QString &businessId, const QString &table,
    const QString &id, bool localNeedsSync, qint64 localUpdatedAtSeconds,
    const std::optional<ServerMicros> &ownEditVersion, const QJsonObject &serverRow,
    ServerMicros serverUpdatedAt, const QString &deviceId = {});

/// The live path's rules around writing a server row over the local one, inside the write's
/// transaction: constructed before the write, it weighs the two versions as the merge does
/// (serverVersionReplaces) and records a lost edit (recordLostEdit); afterWrite() keeps the
/// server's version (server_updated_at), forgets the local edit version when the server's
/// version replaced it, and puts back a one-way state (a cancel, a closed order or van day)
/// that the local row held and the server row lacks, still waiting for upload when it was
/// waiting.
///
///   RemoteWriteGuard guard(c, businessId, table, record);
///   writeRemoteRow(c, table, record, businessId, now);
///   guard.afterWrite();
class RemoteWriteGuard
{
public:
    RemoteWriteGuard(db::SqliteConnection &c, const QString &businessId, const QString &table,
        const QJsonObject &serverRow);
    void afterWrite();

private:
    db::SqliteConnection &m_c;
    QString m_businessId;
    QString m_table;
    QString m_id;
    QJsonObject m_serverRow;
    std::optional<ServerMicros> m_stamp;
    bool m_hasServerVersion = false;
    bool m_replacesVersion = false;
    /// The replacing version was made after seeing this computer's own edit (followsOwnEdit).
    bool m_followsOwnEdit = false;
    QList<std::pair<QString, QVariant>> m_kept;
    bool m_keptWaiting = false;
};

/// What the server answered for one uploaded row.
enum class UploadAnswer {
    /// The server wrote this computer's edit (its row names this computer and the edit's base
    /// and stamp), or the server names no versions.
    taken,
    /// The server kept another computer's row: this computer's edit lost to a concurrent one.
    keptOther,
    /// The server holds a later edit of this computer's own (a delivery that came late).
    keptOwnLater,
};

/// How the server's answer row `answered` meets the uploaded row `sent` of this computer.
UploadAnswer uploadAnswerOf(
    const QJsonObject &sent, const QJsonObject &answered, const QString &deviceId);

/// Takes the row the server kept instead of this computer's edit (UploadAnswer::keptOther):
/// the edit stands as an open conflict (with the columns it changed) unless the kept row holds
/// its values or was made from a version of a row made here that was never answered nor edited
/// since (a making the server took), and the local row becomes the server's version, synced,
/// its queued uploads dropped. Runs inside the caller's transaction; database errors reach the
/// caller.
void takeKeptServerRow(db::SqliteConnection &c, const QString &table, const QJsonObject &answered,
    const MergeContext &context);

/// Takes the server's answer row as the version a synced local row holds (an edit the server
/// took may come back with more than it carried: a one-way state kept, a figure computed):
/// content, version and deletion, with no conflict. Runs inside the caller's transaction.
void takeAnsweredVersion(db::SqliteConnection &c, const QString &table, const QJsonObject &answered,
    const MergeContext &context);

/// An upload the server took (UploadAnswer::taken) whose local row was edited again since: each
/// column the answer holds otherwise than it was sent (another computer's edit that the upload
/// did not carry, as when "keep mine" of a few columns lands over a later version) takes the
/// answer's value where the local row still holds the sent one. A column the later edit changed
/// keeps the local value, for the server to weigh from the taken version; the row keeps
/// waiting, its stamps untouched. Columns a download never writes (a balance, a stock) and a
/// one-way state held here stay. An answer it cannot read leaves the row as it is. Runs inside
/// the caller's transaction; database errors reach the caller.
void takeAnsweredColumnsUnderLaterEdit(db::SqliteConnection &c, const QString &table,
    const QJsonObject &sent, const QJsonObject &answered);

/// Moves a van movement to another van day (only that column; not updated_at, not needs_sync).
void setVanMovementDay(db::SqliteConnection &c, const QString &id, const QString &vanDayId);

/// Writes a product's purchase price (only that column), even over a waiting local change: the
/// owner's cost is the server's to say.
void setProductPurchasePrice(db::SqliteConnection &c, const QString &productId, double price);

} // namespace kp::sync
