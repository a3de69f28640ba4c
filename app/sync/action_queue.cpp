#include "sync/action_queue.h"

#include "database/rows/field_values.h"
#include "database/sqlite_connection.h"
#include "sync/synced_tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cstdio>

namespace kp::sync {

namespace {
/// A JSON text value as the compact payload writes it (quotes and escapes included): UTF-8,
/// with the quote, the backslash and the control characters escaped as Qt's writer escapes
/// them. Written by hand: every queued row writes two.
QByteArray jsonText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

/// The LIKE pattern that finds `"key":<json text of value>` anywhere in a payload.
QString keyValuePattern(const QString &key, const QString &value)
{
    const QString fragment = QString::fromUtf8(jsonText(key) + ':' + jsonText(value));
    return db::likeContains(fragment);
}

qint64 deadLetterSeconds()
{
    return db::unixSeconds(deadLetterDate());
}

/// The "table" and row "id" of a queued upload's payload, when its row id is text.
std::optional<std::pair<QString, QString>> uploadKey(const QString &payloadText)
{
    const QJsonObject payload = QJsonDocument::fromJson(payloadText.toUtf8()).object();
    const QJsonValue id
        = payload.value(QStringLiteral("data")).toObject().value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    return std::pair { payload.value(QStringLiteral("table")).toString(), id.toString() };
}

/// The ids of the live row uploads for this table and row id. The LIKE patterns narrow the
/// search in SQL; each candidate's payload is then read, so only an action whose "table" and
/// whose row's "id" are exactly these counts (LIKE ignores ASCII case, and a nested value could
/// hold the same text).
enum class Liveness { live, dead };

QStringList upsertIds(
    db::SqliteConnection &c, const QString &table, const QString &id, Liveness liveness)
{
    const auto rows = c.query(QStringLiteral("SELECT id, payload FROM action_queue"
                                             " WHERE action_type = ?"
                                             " AND payload LIKE ? ESCAPE '\\'"
                                             " AND payload LIKE ? ESCAPE '\\'")
            + (liveness == Liveness::live ? QStringLiteral(" AND next_try_at < ?")
                                          : QStringLiteral(" AND next_try_at >= ?"))
            + QStringLiteral(" ORDER BY priority DESC, created_at ASC, rowid ASC"),
        { QString::fromLatin1(kSyncUpsert), keyValuePattern(QStringLiteral("table"), table),
            keyValuePattern(QStringLiteral("id"), id), deadLetterSeconds() });
    QStringList ids;
    for (const db::Row &row : rows) {
        const auto key = uploadKey(row.value(QStringLiteral("payload")).toString());
        if (key && key->first == table && key->second == id)
            ids << row.value(QStringLiteral("id")).toString();
    }
    return ids;
}

QStringList liveUpsertIds(db::SqliteConnection &c, const QString &table, const QString &id)
{
    return upsertIds(c, table, id, Liveness::live);
}

/// The action in the statement's current row, its columns in kActionColumns' order.
QueuedAction actionFromStatement(const db::Statement &st)
{
    QueuedAction a;
    a.id = st.column(0).toString();
    a.actionType = st.column(1).toString();
    a.payload = st.column(2).toString();
    a.priority = int(st.columnInt64(3));
    a.attemptCount = int(st.columnInt64(4));
    a.maxRetries = int(st.columnInt64(5));
    // Kept in UTC, as actionFromRow does.
    a.createdAt = QDateTime::fromSecsSinceEpoch(st.columnInt64(6), Qt::UTC);
    a.nextTryAt = QDateTime::fromSecsSinceEpoch(st.columnInt64(7), Qt::UTC);
    if (!st.columnIsNull(8))
        a.lastError = st.column(8).toString();
    return a;
}

QueuedAction actionFromRow(const db::Row &row)
{
    QueuedAction a;
    a.id = row.value(QStringLiteral("id")).toString();
    a.actionType = row.value(QStringLiteral("action_type")).toString();
    a.payload = row.value(QStringLiteral("payload")).toString();
    a.priority = row.value(QStringLiteral("priority")).toInt();
    a.attemptCount = row.value(QStringLiteral("attempt_count")).toInt();
    a.maxRetries = row.value(QStringLiteral("max_retries")).toInt();
    // Instants of the queue's own, compared and stored again but never shown: kept in UTC, as
    // a local time costs a look at the zone rules for every action read.
    a.createdAt = QDateTime::fromSecsSinceEpoch(
        row.value(QStringLiteral("created_at")).toLongLong(), Qt::UTC);
    a.nextTryAt = QDateTime::fromSecsSinceEpoch(
        row.value(QStringLiteral("next_try_at")).toLongLong(), Qt::UTC);
    const QVariant lastError = row.value(QStringLiteral("last_error"));
    if (!lastError.isNull())
        a.lastError = lastError.toString();
    return a;
}

const QString kActionColumns = QStringLiteral(
    "id, action_type, payload, priority, attempt_count, max_retries, created_at, next_try_at,"
    " last_error");

} // namespace

const QDateTime &deadLetterDate()
{
    static const QDateTime date(QDate(9000, 1, 1), QTime(0, 0), Qt::LocalTime);
    return date;
}

QByteArray upsertPayload(const QString &table, const QJsonObject &data, const QString &actionId)
{
    // Written by hand: QJsonObject sorts its keys, and the duplicate test needs the compact
    // form with "table" first.
    return "{\"table\":" + jsonText(table)
        + ",\"data\":" + QJsonDocument(data).toJson(QJsonDocument::Compact)
        + ",\"action_id\":" + jsonText(actionId) + '}';
}

QString enqueueUpsertRow(db::SqliteConnection &c, const QString &table, const QJsonObject &data,
    const QString &actionId, const QDateTime &now)
{
    enqueueUpsertRows(c, table, { NewUpload { data, actionId } }, now);
    return actionId;
}

void enqueueUpsertRows(db::SqliteConnection &c, const QString &table,
    const QVector<NewUpload> &uploads, const QDateTime &now)
{
    const qint64 at = db::unixSeconds(now);
    for (const NewUpload &upload : uploads)
        c.execute(QStringLiteral("INSERT INTO action_queue (id, action_type, payload, priority,"
                                 " attempt_count, created_at, next_try_at, last_error)"
                                 " VALUES (?, ?, ?, 0, 0, ?, ?, NULL)"),
            { upload.actionId, QString::fromLatin1(kSyncUpsert),
                QString::fromUtf8(upsertPayload(table, upload.data, upload.actionId)), at, at });
}

QHash<QString, QString> liveUpsertActionIds(db::SqliteConnection &c, const QString &table)
{
    // The LIKE pattern narrows the read to this table's uploads; the payload decides. Read in
    // the queue's own order, so a row's first upload is the one named.
    const auto rows = c.query(QStringLiteral("SELECT id, payload FROM action_queue"
                                             " WHERE action_type = ?"
                                             " AND payload LIKE ? ESCAPE '\\'"
                                             " AND next_try_at < ?"
                                             " ORDER BY priority DESC, created_at ASC, rowid ASC"),
        { QString::fromLatin1(kSyncUpsert), keyValuePattern(QStringLiteral("table"), table),
            deadLetterSeconds() });
    QHash<QString, QString> ids;
    for (const db::Row &row : rows) {
        const auto key = uploadKey(row.value(QStringLiteral("payload")).toString());
        if (key && key->first == table && !ids.contains(key->second))
            ids.insert(key->second, row.value(QStringLiteral("id")).toString());
    }
    return ids;
}

std::optional<QString> dedupeId(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

QVector<PlannedUpload> planUploads(const QVector<QJsonObject> &rows,
    QHash<QString, QString> &queued, const std::function<QString()> &newActionId)
{
    QVector<PlannedUpload> plan;
    // The new uploads of this list, by row id: a later row of the same id takes its place.
    QHash<QString, qsizetype> added;
    for (int i = 0; i < rows.size(); ++i) {
        const std::optional<QString> id = dedupeId(rows[i]);
        if (id) {
            if (const auto earlier = added.constFind(*id); earlier != added.constEnd()) {
                plan[*earlier].upload.data = rows[i];
                continue;
            }
            if (const auto waiting = queued.constFind(*id); waiting != queued.constEnd()) {
                plan << PlannedUpload { i, NewUpload { rows[i], *waiting }, true };
                continue;
            }
        }
        const QString actionId = newActionId();
        if (id) {
            queued.insert(*id, actionId);
            added.insert(*id, plan.size());
        }
        plan << PlannedUpload { i, NewUpload { rows[i], actionId }, false };
    }
    return plan;
}

void writePlannedUploads(db::SqliteConnection &c, const QString &table,
    const QVector<PlannedUpload> &plan, const QDateTime &now)
{
    QVector<NewUpload> added;
    std::optional<db::Statement> rewrite;
    for (const PlannedUpload &planned : plan) {
        if (!planned.refresh) {
            added << planned.upload;
            continue;
        }
        if (!rewrite)
            // Only a live upload is written anew (a dead one keeps the payload it died with);
            // one that already holds this payload is left as it is.
            rewrite.emplace(c,
                QStringLiteral("UPDATE action_queue SET payload = ?1 WHERE id = ?2"
                               " AND action_type = ?3 AND next_try_at < ?4 AND payload <> ?1"));
        const QString payload
            = QString::fromUtf8(upsertPayload(table, planned.upload.data, planned.upload.actionId));
        rewrite->reset();
        rewrite->bindText(1, payload);
        rewrite->bindText(2, planned.upload.actionId);
        rewrite->bindText(3, QString::fromLatin1(kSyncUpsert));
        rewrite->bindInt64(4, deadLetterSeconds());
        rewrite->step();
    }
    enqueueUpsertRows(c, table, added, now);
}

bool hasLiveUpsert(db::SqliteConnection &c, const QString &table, const QString &id)
{
    return !liveUpsertIds(c, table, id).isEmpty();
}

std::optional<QString> liveUpsertActionId(
    db::SqliteConnection &c, const QString &table, const QString &id)
{
    const QStringList ids = liveUpsertIds(c, table, id);
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

void deleteLiveUpserts(db::SqliteConnection &c, const QString &table, const QString &id)
{
    for (const QString &actionId : liveUpsertIds(c, table, id))
        deleteAction(c, actionId);
}

void settleAfterSentRow(
    db::SqliteConnection &c, const QString &table, const QString &id, const QDateTime &now)
{
    settleAfterSentRows(c, table, { id }, now);
}

void settleAfterSentRows(
    db::SqliteConnection &c, const QString &table, const QStringList &ids, const QDateTime &now)
{
    if (ids.isEmpty())
        return;
    if (countDeadActions(c) > 0) {
        for (const QString &id : ids)
            for (const QString &actionId : upsertIds(c, table, id, Liveness::dead))
                deleteAction(c, actionId);
    }
    c.execute(QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE next_try_at > ? AND "
                             "next_try_at < ? AND last_error LIKE ? ESCAPE '\\'"),
        { db::unixSeconds(now), db::unixSeconds(now), deadLetterSeconds(),
            db::likeContains(QString::fromLatin1(kMissingParentMark)) });
}

int countUnsyncedRows(db::SqliteConnection &c)
{
    qint64 total = 0;
    for (const QString &table : unsyncedCountOrder())
        total += c.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM %1 WHERE needs_sync = 1")
                              .arg(db::quoteIdentifier(table)))
                     .toLongLong();
    return int(total);
}

int makeWaitingActionsDue(db::SqliteConnection &c, const QDateTime &now)
{
    const qint64 at = db::unixSeconds(now);
    c.execute(QStringLiteral("UPDATE action_queue SET next_try_at = ?"
                             " WHERE next_try_at > ? AND next_try_at < ?"),
        { at, at, deadLetterSeconds() });
    return c.changes();
}

int countLiveActions(db::SqliteConnection &c)
{
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM action_queue WHERE next_try_at < ?"),
            { deadLetterSeconds() })
        .toInt();
}

int makeActionsOfAnEarlierClockDue(
    db::SqliteConnection &c, const QDateTime &now, qint64 longestWaitS)
{
    const qint64 at = db::unixSeconds(now);
    // A range on the next-try index: nothing to write, nothing read beyond the bound.
    c.execute(QStringLiteral("UPDATE action_queue SET next_try_at = ?"
                             " WHERE next_try_at > ? AND next_try_at < ?"),
        { at, at + longestWaitS, deadLetterSeconds() });
    return c.changes();
}

int countDeadActions(db::SqliteConnection &c)
{
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM action_queue WHERE next_try_at >= ?"),
            { deadLetterSeconds() })
        .toInt();
}

std::optional<QueuedAction> nextDueAction(db::SqliteConnection &c, const QDateTime &now)
{
    // rowid breaks ties of the same second: insertion order. The unary + keeps the planner off
    // the next-try index (a range there would sort every due row first), so the due index,
    // (priority DESC, created_at) followed by the rowid, is walked in the answer's order and
    // the first due entry ends the read.
    const auto rows = c.query(QStringLiteral("SELECT %1 FROM action_queue WHERE +next_try_at <= ?"
                                             " ORDER BY priority DESC, created_at ASC, rowid ASC"
                                             " LIMIT 1")
                                  .arg(kActionColumns),
        { db::unixSeconds(now) });
    if (rows.isEmpty())
        return std::nullopt;
    return actionFromRow(rows.first());
}

DueBatch nextDueBatch(db::SqliteConnection &c, const QDateTime &now, int maxRows,
    qsizetype maxBytes, const QSet<QString> &skipped)
{
    // The same order and index as nextDueAction; the read stops at maxRows entries.
    // Read with one prepared statement, column by column: a batch reads hundreds of actions.
    db::Statement st(c,
        QStringLiteral("SELECT %1 FROM action_queue WHERE +next_try_at <= ?"
                       " ORDER BY priority DESC, created_at ASC, rowid ASC LIMIT ?")
            .arg(kActionColumns));
    st.bindInt64(1, db::unixSeconds(now));
    st.bindInt64(2, qMax(maxRows, 1) + int(skipped.size()));
    DueBatch batch;
    QStringList keys;
    QSet<QString> ids;
    qsizetype bytes = 0;
    while (st.step()) {
        QueuedAction action = actionFromStatement(st);
        if (skipped.contains(action.id))
            continue;
        if (batch.actions.size() >= qMax(maxRows, 1))
            break;
        const bool first = batch.actions.isEmpty();
        const QJsonObject payload = action.actionType == QLatin1String(kSyncUpsert)
            ? QJsonDocument::fromJson(action.payload.toUtf8()).object()
            : QJsonObject();
        const QJsonValue table = payload.value(QStringLiteral("table"));
        const QJsonValue data = payload.value(QStringLiteral("data"));
        if (!table.isString() || !data.isObject()) {
            if (first)
                batch.actions << action; // runs on its own
            break;
        }
        const QJsonObject object = data.toObject();
        const QString id = object.value(QStringLiteral("id")).toString();
        if (!first
            && (table.toString() != batch.table || object.keys() != keys
                || bytes + action.payload.size() > maxBytes || (!id.isEmpty() && ids.contains(id))))
            break;
        if (first) {
            batch.table = table.toString();
            keys = object.keys();
        }
        if (!id.isEmpty())
            ids.insert(id);
        bytes += action.payload.size();
        batch.actions << action;
        batch.rows << object;
    }
    return batch;
}

std::optional<QDateTime> earliestLiveTry(db::SqliteConnection &c)
{
    const QVariant v = c.scalar(
        QStringLiteral("SELECT MIN(next_try_at) FROM action_queue WHERE next_try_at < ?"),
        { deadLetterSeconds() });
    if (v.isNull())
        return std::nullopt;
    return db::fromUnixSeconds(v.toLongLong());
}

std::optional<QueuedAction> actionById(db::SqliteConnection &c, const QString &id)
{
    const auto rows = c.query(
        QStringLiteral("SELECT %1 FROM action_queue WHERE id = ?").arg(kActionColumns), { id });
    if (rows.isEmpty())
        return std::nullopt;
    return actionFromRow(rows.first());
}

void deleteAction(db::SqliteConnection &c, const QString &id)
{
    c.execute(QStringLiteral("DELETE FROM action_queue WHERE id = ?"), { id });
}

void deleteActions(db::SqliteConnection &c, const QStringList &ids)
{
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QStringList chunk = ids.mid(start, kIdsPerStatement);
        QVariantList args;
        args.reserve(chunk.size());
        for (const QString &id : chunk)
            args << id;
        c.execute(QStringLiteral("DELETE FROM action_queue WHERE id IN (")
                + placeholderList(chunk.size()) + QLatin1Char(')'),
            args);
    }
}

void rescheduleAction(db::SqliteConnection &c, const QString &id, int attemptCount,
    const QDateTime &nextTryAt, const QString &lastError)
{
    c.execute(QStringLiteral("UPDATE action_queue SET attempt_count = ?, next_try_at = ?,"
                             " last_error = ? WHERE id = ?"),
        { attemptCount, db::unixSeconds(nextTryAt), lastError, id });
}

} // namespace kp::sync
