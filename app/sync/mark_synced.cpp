#include "sync/mark_synced.h"

#include "core/log.h"
#include "database/record_statements.h"
#include "database/rows/field_values.h"
#include "database/sqlite_connection.h"
#include "sync/edit_order.h"
#include "sync/edit_versions.h"
#include "sync/server_row_format.h"
#include "sync/synced_tables.h"
#include "sync/waiting_rows.h"

#include <QSet>

namespace kp::sync {

namespace {

const QString updatedAtKey = QStringLiteral("updated_at");

/// The keys an upload adds to a row's server form to say what its edit was made from, who
/// made it and what a deletion was made knowing of: no column of the local row.
bool isEditKey(const QString &key)
{
    return key == kBaseUpdatedAtKey || key == kBaseVersionKey || key == kDeviceIdKey
        || isSeenRecordsKey(key);
}

/// How many of a row's keys are such keys (isEditKey: one rule for both).
qsizetype editKeysIn(const QJsonObject &row)
{
    qsizetype n = 0;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        n += qsizetype(isEditKey(it.key()));
    return n;
}

/// Local times are whole Unix seconds, so an uploaded stamp is compared in that form.
std::optional<qint64> stampSeconds(const QJsonValue &value)
{
    const std::optional<QDateTime> time = readServerTime(value);
    if (!time)
        return std::nullopt;
    return db::unixSeconds(*time);
}

/// The uploaded "updated_at" names the same second as the current one; an upload without one
/// that reads as a time leaves the decision to the other keys. Equal texts (the row unchanged
/// since it was mapped) need no reading.
bool sameStamp(const QJsonValue &sentValue, const QJsonValue &currentValue)
{
    if (sentValue.isString() && currentValue.isString()
        && sentValue.toString() == currentValue.toString())
        return true;
    const std::optional<qint64> sent = stampSeconds(sentValue);
    return !sent || sent == stampSeconds(currentValue);
}

/// The uploaded data equals the current server form: the same keys with the same values; an
/// "updated_at" is compared as a stamp in whole seconds, and left out when the upload has none
/// that reads as a time.
bool sameServerForm(const QJsonObject &uploaded, const QJsonObject &current)
{
    // Each key of the upload is looked up in the current form once; the current form may then
    // hold no key beyond those (the two stamp keys aside).
    qsizetype matched = 0;
    for (auto it = uploaded.constBegin(); it != uploaded.constEnd(); ++it) {
        const QString key = it.key();
        if (isEditKey(key))
            continue; // what the edit was made from and who made it, not a column of the row
        if (key == updatedAtKey) {
            if (!sameStamp(it.value(), current.value(key)))
                return false;
            continue;
        }
        const auto other = current.constFind(key);
        if (other == current.constEnd() || other.value() != it.value())
            return false;
        ++matched;
    }
    const qsizetype stampKeys = editKeysIn(current) + qsizetype(current.contains(updatedAtKey));
    return matched == current.size() - stampKeys;
}

/// sameServerForm against a form read straight from storage: each key of the current form is
/// looked up in the upload, which may hold no key beyond those (the two stamp keys aside).
bool sameServerForm(const QJsonObject &uploaded, const StoredServerForm &current)
{
    qsizetype matched = 0;
    const QJsonValue *currentStamp = nullptr;
    for (const auto &[key, value] : current.entries) {
        if (key == updatedAtKey) {
            currentStamp = &value;
            continue;
        }
        const auto sent = uploaded.constFind(key);
        if (sent == uploaded.constEnd() || sent.value() != value)
            return false;
        ++matched;
    }
    const auto sentStamp = uploaded.constFind(updatedAtKey);
    if (sentStamp != uploaded.constEnd()
        && !sameStamp(sentStamp.value(), currentStamp ? *currentStamp : QJsonValue()))
        return false;
    const qsizetype stampKeys = editKeysIn(uploaded) + qsizetype(sentStamp != uploaded.constEnd());
    return matched == uploaded.size() - stampKeys;
}

/// The options under which the current row maps to the form that was uploaded: the business
/// id the run put in, and purchase_price only when the uploader was allowed to send it.
PushOptions optionsOfUpload(const QJsonObject &uploaded)
{
    PushOptions options;
    options.runBusinessId = uploaded.value(QStringLiteral("business_id")).toString();
    options.includePurchasePrice = uploaded.contains(QStringLiteral("purchase_price"));
    return options;
}

} // namespace

MarkOutcome markSyncedIfUnchanged(db::SqliteConnection &c, const QString &table,
    const QJsonObject &uploadedData, const QDateTime &now)
{
    return markAllSyncedIfUnchanged(c, table, { uploadedData }, now).first();
}

QVector<MarkOutcome> markAllSyncedIfUnchanged(db::SqliteConnection &c, const QString &table,
    const QVector<QJsonObject> &uploaded, const QDateTime &now)
{
    const QVector<MarkOutcome> outcomes = uploadOutcomes(c, table, uploaded);
    const db::TableInfo *info = uploadedTableInfo(table);
    if (!info)
        return outcomes;
    QStringList marked;
    QSet<QString> seen;
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        if (outcomes[i] != MarkOutcome::marked)
            continue;
        const QString id = *matchRowById(uploaded[i]);
        if (!seen.contains(id)) {
            seen.insert(id);
            marked << id;
        }
    }

    db::ColumnValues values;
    values.append({ QStringLiteral("needs_sync"), db::ColumnKind::Boolean, false, {} });
    values.append({ QStringLiteral("last_synced_at"), db::ColumnKind::DateTime, now, {} });
    for (qsizetype start = 0; start < marked.size(); start += kIdsPerStatement) {
        const QStringList chunk = marked.mid(start, kIdsPerStatement);
        QVariantList args;
        args.reserve(chunk.size());
        for (const QString &id : chunk)
            args << id;
        db::updateColumns(c, *info, values,
            QStringLiteral("\"id\" IN (") + placeholderList(chunk.size()) + QLatin1Char(')'), args);
    }
    return outcomes;
}

QVector<MarkOutcome> uploadOutcomes(
    db::SqliteConnection &c, const QString &table, const QVector<QJsonObject> &uploaded)
{
    QVector<MarkOutcome> outcomes(uploaded.size(), MarkOutcome::missing);
    if (table == QLatin1String("business_members")) {
        outcomes.fill(MarkOutcome::notMarked);
        return outcomes;
    }
    const db::TableInfo *info = uploadedTableInfo(table);
    if (!info) {
        logError(QStringLiteral("❌ markSyncedById: işaretleme dalı yok → ") + table);
        outcomes.fill(MarkOutcome::unknownTable);
        return outcomes;
    }
    // The uploads of each id, by position (a list may name a row twice).
    QHash<QString, QVector<qsizetype>> positions;
    QStringList wanted;
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        const std::optional<QString> id = matchRowById(uploaded[i]);
        if (!id)
            continue;
        auto &list = positions[*id];
        if (list.isEmpty())
            wanted << *id;
        list << i;
    }
    const auto judge = [&](qsizetype i, const auto &current) {
        outcomes[i] = sameServerForm(uploaded[i], current) ? MarkOutcome::marked
                                                           : MarkOutcome::changedSinceUpload;
    };
    // The current rows are mapped straight from their stored values; a row stored in a form
    // only its record reads is read that way.
    QStringList throughRecords;
    const QString select = QStringLiteral("SELECT \"id\", ") + storedFormSelectList(table)
        + QStringLiteral(" FROM ") + db::quoteIdentifier(table)
        + QStringLiteral(" WHERE \"id\" IN (");
    for (qsizetype start = 0; start < wanted.size(); start += kIdsPerStatement) {
        const QStringList chunk = wanted.mid(start, kIdsPerStatement);
        db::Statement st(c, select + placeholderList(chunk.size()) + QLatin1Char(')'));
        for (qsizetype k = 0; k < chunk.size(); ++k)
            st.bindText(int(k + 1), chunk[k]);
        while (st.step()) {
            const QString id = st.column(0).toString();
            const auto at = positions.constFind(id);
            if (at == positions.constEnd())
                continue;
            for (qsizetype i : *at) {
                const std::optional<StoredServerForm> current
                    = storedServerValues(table, st, 1, optionsOfUpload(uploaded[i]));
                if (!current) {
                    throughRecords << id;
                    break;
                }
                judge(i, *current);
            }
        }
    }
    const QHash<QString, db::ColumnValues> rows = currentLocalRows(c, table, throughRecords);
    for (auto row = rows.constBegin(); row != rows.constEnd(); ++row) {
        for (qsizetype i : positions.value(row.key()))
            judge(i, pushRow(table, *row, optionsOfUpload(uploaded[i])));
    }
    return outcomes;
}

bool isStaleUpsert(db::SqliteConnection &c, const QString &table, const QJsonObject &uploadedData)
{
    return staleUpserts(c, table, { uploadedData }).first();
}

QVector<bool> staleUpserts(
    db::SqliteConnection &c, const QString &table, const QVector<QJsonObject> &uploaded)
{
    QVector<bool> stale(uploaded.size(), false);
    const db::TableInfo *info = uploadedTableInfo(table);
    if (!info || !info->column(updatedAtKey) || !info->column(QStringLiteral("needs_sync")))
        return stale;
    QVector<std::optional<QString>> ids(uploaded.size());
    QVector<std::optional<qint64>> sent(uploaded.size());
    QStringList wanted;
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        ids[i] = matchRowById(uploaded[i]);
        sent[i] = stampSeconds(uploaded[i].value(updatedAtKey));
        if (ids[i] && sent[i])
            wanted << *ids[i];
    }
    // Only the flag and the stamp decide: they are read alone, as the stamps are stored (whole
    // seconds); a stamp stored in any other form is read through the row's record.
    struct Standing
    {
        bool waiting = false;
        std::optional<qint64> stored;
    };
    QHash<QString, Standing> standings;
    QStringList unusual;
    const QString name = db::quoteIdentifier(table);
    for (qsizetype start = 0; start < wanted.size(); start += kIdsPerStatement) {
        const QStringList chunk = wanted.mid(start, kIdsPerStatement);
        db::Statement st(c,
            QStringLiteral("SELECT \"id\", \"needs_sync\", \"updated_at\" FROM ") + name
                + QStringLiteral(" WHERE \"id\" IN (") + placeholderList(chunk.size())
                + QLatin1Char(')'));
        for (qsizetype i = 0; i < chunk.size(); ++i)
            st.bindText(int(i + 1), chunk[i]);
        while (st.step()) {
            const QString id = st.column(0).toString();
            const QVariant stamp = st.column(2);
            if (!stamp.isNull() && stamp.metaType().id() != QMetaType::LongLong) {
                unusual << id;
                continue;
            }
            standings.insert(id,
                { st.columnInt64(1) != 0,
                    stamp.isNull() ? std::nullopt : std::optional(st.columnInt64(2)) });
        }
    }
    const QHash<QString, db::ColumnValues> rows = currentLocalRows(c, table, unusual);
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const QDateTime stored = it->value(updatedAtKey).toDateTime();
        standings.insert(it.key(),
            { it->value(QStringLiteral("needs_sync")).toBool(),
                stored.isValid() ? std::optional(db::unixSeconds(stored)) : std::nullopt });
    }
    for (qsizetype i = 0; i < uploaded.size(); ++i) {
        if (!ids[i] || !sent[i])
            continue;
        const auto standing = standings.constFind(*ids[i]);
        if (standing == standings.constEnd())
            continue;
        stale[i] = !standing->waiting && standing->stored && *standing->stored > *sent[i];
    }
    return stale;
}

} // namespace kp::sync
