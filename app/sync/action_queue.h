#pragma once

// The persistent queue of writes that still have to reach the backend: the table
// action_queue. Functions here run on the database thread (inside DatabaseHandle::job or
// transaction). A "sync-upsert" action carries the compact JSON payload
// {"table":…,"data":…,"action_id":…}, keys in that order, so a queued row can be found again by
// its table and id with two LIKE patterns.

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kp::db {
class SqliteConnection;
}

namespace kp::sync {

/// The action kind of a row upload.
inline constexpr auto kSyncUpsert = "sync-upsert";

/// 1 January 9000, 00:00 local time: an action whose next try lies on or after it is dead (never
/// run again, kept with its payload and reason); every other action is live.
extern const QDateTime &deadLetterDate();

/// The payload of a row upload: {"table","data","action_id"} in that order, compact.
QByteArray upsertPayload(const QString &table, const QJsonObject &data, const QString &actionId);

/// Inserts a live, due "sync-upsert" action with the given id; answers the id.
QString enqueueUpsertRow(db::SqliteConnection &c, const QString &table, const QJsonObject &data,
    const QString &actionId, const QDateTime &now);

/// Whether a live "sync-upsert" action for this table and row id waits in the queue.
bool hasLiveUpsert(db::SqliteConnection &c, const QString &table, const QString &id);

/// The row ids of every live "sync-upsert" action of this table, in one read: the duplicate test
/// of a whole list of rows. Same rule as hasLiveUpsert: only an action whose "table" is exactly
/// this one and whose row's "id" is text counts; dead actions never do.
QSet<QString> liveUpsertRowIds(db::SqliteConnection &c, const QString &table);

/// The id a row is deduplicated by: its "id" when that is non-empty text, else none (such a
/// row is queued every time).
std::optional<QString> dedupeId(const QJsonObject &row);

/// The positions of the rows to queue, in list order: every row without a dedupe id, and each
/// row whose id is neither in `queued` nor taken by an earlier row of the list. The ids it
/// picks are added to `queued`.
QVector<int> rowsToQueue(const QVector<QJsonObject> &rows, QSet<QString> &queued);

/// One row upload to insert: the row and its new action id.
struct NewUpload
{
    QJsonObject data;
    QString actionId;
};
/// Inserts live, due "sync-upsert" actions for these rows of one table.
void enqueueUpsertRows(db::SqliteConnection &c, const QString &table,
    const QVector<NewUpload> &uploads, const QDateTime &now);

/// Deletes the live "sync-upsert" actions of this table and row id (a download that lets the
/// server's version win drops the older local upload).
void deleteLiveUpserts(db::SqliteConnection &c, const QString &table, const QString &id);

/// The mark in the reason of an upload the server refused because the row's parent was not
/// there yet (PostgreSQL 23503): such an upload waits for its parent instead of dying.
inline constexpr auto kMissingParentMark = "(23503)";

/// After a row of this table and id reached the server: its dead uploads are deleted (the row
/// they failed to send is there now), and every live upload that waits for a parent (its
/// reason holds kMissingParentMark) is due at `now` again, since the parent may be the row that
/// just arrived.
void settleAfterSentRow(
    db::SqliteConnection &c, const QString &table, const QString &id, const QDateTime &now);

/// The same for every row of one request that reached the server: the dead uploads of each row
/// are deleted, and the uploads waiting for a parent are due at `now` once for all of them.
void settleAfterSentRows(
    db::SqliteConnection &c, const QString &table, const QStringList &ids, const QDateTime &now);

/// Rows still waiting for upload (needs_sync = 1) over the 22 synced tables, every business
/// and soft-deleted rows included.
int countUnsyncedRows(db::SqliteConnection &c);
/// Actions not yet dead.
int countLiveActions(db::SqliteConnection &c);
/// A backup the user asked for tries now: every live action waiting out a back-off is due at
/// `now`. Answers how many were waiting. Dead actions stay dead.
int makeWaitingActionsDue(db::SqliteConnection &c, const QDateTime &now);
/// Dead actions.
int countDeadActions(db::SqliteConnection &c);

/// One queued action as the processor reads it.
struct QueuedAction
{
    QString id;
    QString actionType;
    QString payload;
    int priority = 0;
    int attemptCount = 0;
    int maxRetries = 10;
    QDateTime createdAt;
    QDateTime nextTryAt;
    std::optional<QString> lastError;
};

/// The due action to run next (next try not after now; priority descending, then oldest).
std::optional<QueuedAction> nextDueAction(db::SqliteConnection &c, const QDateTime &now);
/// The due actions that go out as one request, in the order nextDueAction gives them: when the
/// first due action is a row upload of a table, it and the row uploads right after it of the
/// same table whose rows name the same keys (a row without purchase_price must never travel
/// beside one with it, or the server would write the missing price as null), up to maxRows
/// rows and maxBytes of payload, stopping before an action of another kind or table and before
/// a row id that is already in the batch. Any other first action (an edge function, an upload
/// whose payload cannot be read) comes alone, with `table` empty. Nothing due: no actions.
struct DueBatch
{
    QVector<QueuedAction> actions;
    /// The table of a batch of row uploads; empty when the one action runs on its own.
    QString table;
    /// The "data" of each action of a batch of row uploads, in the same order.
    QVector<QJsonObject> rows;
};
/// Actions whose ids are in `skipped` (a batch still being marked sent) are passed over.
DueBatch nextDueBatch(db::SqliteConnection &c, const QDateTime &now, int maxRows,
    qsizetype maxBytes, const QSet<QString> &skipped = {});
/// The earliest next try of a live action, if any.
std::optional<QDateTime> earliestLiveTry(db::SqliteConnection &c);
/// One action by id.
std::optional<QueuedAction> actionById(db::SqliteConnection &c, const QString &id);
/// Removes one action.
void deleteAction(db::SqliteConnection &c, const QString &id);
/// Removes these actions, with one statement per 500 ids.
void deleteActions(db::SqliteConnection &c, const QStringList &ids);
/// Records a failure: the attempt count, the next try (deadLetterDate() makes it dead) and the
/// reason.
void rescheduleAction(db::SqliteConnection &c, const QString &id, int attemptCount,
    const QDateTime &nextTryAt, const QString &lastError);

} // namespace kp::sync
