#pragma once

// The persistent queue of writes that still have to reach the backend: the table
// action_queue. Functions here run on the database thread (inside DatabaseHandle::job or
// transaction). A "sync-upsert" action carries the compact JSON payload
// {"table":…,"data":…,"action_id":…}, keys in that order, so a queued row can be found again by
// its table and id with two LIKE patterns.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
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
/// The id of the live "sync-upsert" action for this table and row id (the one queued first),
/// if one waits.
std::optional<QString> liveUpsertActionId(
    db::SqliteConnection &c, const QString &table, const QString &id);

/// The live "sync-upsert" action of each row of this table, by row id, in one read: the
/// duplicate test of a whole list of rows. Same rule as hasLiveUpsert: only an action whose
/// "table" is exactly this one and whose row's "id" is text counts; dead actions never do. Where
/// one row has several, the one queued first.
QHash<QString, QString> liveUpsertActionIds(db::SqliteConnection &c, const QString &table);

/// The id a row is deduplicated by: its "id" when that is non-empty text, else none (such a
/// row is queued every time).
std::optional<QString> dedupeId(const QJsonObject &row);

/// One row upload to write: the row and the action that carries it.
struct NewUpload
{
    QJsonObject data;
    QString actionId;
};

/// One row of a list to queue, by its place in the list: a new upload, or the live upload that
/// waits for the row already, made again of the row as it stands now (so a later edit of a
/// row whose earlier upload still waits goes up as it is, not as the older payload).
struct PlannedUpload
{
    int position = 0;
    NewUpload upload;
    /// The upload is the waiting one (upload.actionId is its id), written anew.
    bool refresh = false;
};

/// The uploads a list of one table's rows makes, in list order: a new one for every row without
/// a dedupe id and each row whose id `queued` (row id → the action id of the live upload
/// waiting for it) does not hold; a refresh for each row whose upload waits in `queued`. The
/// newest row of an id is what goes up: a later row of the list with the id of an earlier one
/// takes the earlier one's place (same for a refresh). New action ids come from `newActionId`;
/// new uploads join `queued`.
QVector<PlannedUpload> planUploads(const QVector<QJsonObject> &rows,
    QHash<QString, QString> &queued, const std::function<QString()> &newActionId);

/// Inserts live, due "sync-upsert" actions for these rows of one table.
void enqueueUpsertRows(db::SqliteConnection &c, const QString &table,
    const QVector<NewUpload> &uploads, const QDateTime &now);

/// Writes a plan of one table's uploads: inserts the new ones (due now) and writes each
/// refreshed row into its waiting upload's payload, which keeps its place, tries and next try.
/// An upload that left the queue since it was read (sent, or dead) is not written again: the
/// row, still waiting, is queued by the next run, from the version the sent upload left it on.
void writePlannedUploads(db::SqliteConnection &c, const QString &table,
    const QVector<PlannedUpload> &plan, const QDateTime &now);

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
/// Every live action whose next try lies more than `longestWaitS` seconds after `now` (more
/// than any wait the queue ever sets) was scheduled under a clock that has since gone back, or
/// in a queue written under a clock that was ahead: it is due at `now`, as it would be had the
/// clock been right, instead of waiting as long as the clock was off. Answers how many.
int makeActionsOfAnEarlierClockDue(
    db::SqliteConnection &c, const QDateTime &now, qint64 longestWaitS);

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
