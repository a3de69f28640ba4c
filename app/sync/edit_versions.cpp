/*
 * Reads and updates the per-row record of which server version a local edit started from, which
 * version the server took it as and which columns it changed, and adds that knowledge to rows
 * going up. A row's content is built first, then its base keys and computer id, then the extra
 * keys for seen records and kept columns. The base is looked up once and passed along, so the keys
 * of one upload agree with each other. Once the server has taken an edit, its version is stored
 * here and can become the base of a newer edit still waiting.
 */
#include "sync/edit_versions.h"

#include "sync/edit_order.h"
#include "sync/synced_tables.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kp::sync {

namespace {

std::optional<qint64> storedSeconds(
    db::SqliteConnection &c, const char *column, const QString &table, const QString &id)
{
    // The column is one of the two fixed names below, never data.
    const QVariant v = c.scalar(QStringLiteral("SELECT %1 FROM sync_edit_versions WHERE "
                                               "table_name = ? AND record_id = ?")
                                    .arg(QLatin1String(column)),
        { table, id });
    // A missing row and a row whose column is null both come back as none, so callers cannot tell
    // them apart here.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

} // namespace

std::optional<qint64> editBaseSeconds(
    db::SqliteConnection &c, const QString &table, const QString &id)
{
    return storedSeconds(c, "base_version", table, id);
}

std::optional<qint64> ownEditSeconds(
    db::SqliteConnection &c, const QString &table, const QString &id)
{
    return storedSeconds(c, "edited_version", table, id);
}

void forgetEditVersion(db::SqliteConnection &c, const QString &table, const QString &id)
{
    // One row holds the base, the taken version and the edited columns, so all three go together:
    // afterwards editBases has no entry for the id and ownEditOf returns none. Forgetting an id
    // that has no row changes nothing.
    c.execute(QStringLiteral("DELETE FROM sync_edit_versions WHERE table_name = ? AND "
                             "record_id = ?"),
        { table, id });
}

db::OrderedJsonObject uploadRowContent(db::SqliteConnection &c, const QString &table,
    const db::ColumnValues &row, const PushOptions &options)
{
    const QString id = row.value(QStringLiteral("id")).toString();
    EditBase base;
    // An id without a stored base gets a default EditBase, and both base keys then go up as
    // explicit nulls.
    if (!id.isEmpty())
        base = editBases(c, table, { id }).value(id);
    db::OrderedJsonObject out = uploadRowContent(table, row, options, base, thisDeviceId(c));
    const QVariant deleted = row.value(QStringLiteral("deleted_at"));
    if (const auto seen = seenRecordsOf(c, table, id, deleted.isValid() && !deleted.isNull()))
        out.insert(seen->key, db::JsonValue(seen->ids));
    if (const auto kept = keptColumnsOf(c, table, id, base))
        out.insert(kKeptColumnsKey, db::JsonValue(*kept));
    return out;
}

std::optional<QString> keptColumnsOf(
    db::SqliteConnection &c, const QString &table, const QString &id, const EditBase &base)
{
    // Without a known server version there is nothing to match the conflict's base against, so no
    // kept columns are named.
    if (id.isEmpty() || !base.version)
        return std::nullopt;
    // Only the conflict resolved last in favour of the local side counts; rowid breaks a tie
    // between two resolved at the same time.
    const QVariant data = c.scalar(QStringLiteral("SELECT local_data FROM sync_conflicts WHERE "
                                                  "table_name = ? AND record_id = ? AND "
                                                  "resolution = 'local' ORDER BY resolved_at "
                                                  "DESC, rowid DESC LIMIT 1"),
        { table, id });
    if (!data.isValid() || data.isNull())
        return std::nullopt;
    const QJsonObject card = QJsonDocument::fromJson(data.toString().toUtf8()).object();
    // A base that does not parse stays none, and since base.version is known to be set here, the
    // comparison below then fails and no columns are named.
    const std::optional<ServerMicros> cardBase
        = parseServerMicros(card.value(QLatin1String("base_version")).toString());
    QStringList columns;
    for (const QJsonValue &column : card.value(QLatin1String("columns")).toArray())
        if (!column.toString().isEmpty() && !columns.contains(column.toString()))
            columns << column.toString();
    // The row's edit is the kept one only while it is still made from the card's base: any edit
    // begun after it was answered is made from a later version.
    if (columns.isEmpty() || cardBase != base.version)
        return std::nullopt;
    // Columns edited on top of the kept ones join the list once each: a conflict holding
    // name,phone and an edit of phone,note give name,phone,note.
    for (const QString &column : editedColumnsOf(c, table, id))
        if (!columns.contains(column))
            columns << column;
    return columns.join(QLatin1Char(','));
}

void addKeptColumns(
    db::SqliteConnection &c, const QString &table, const EditBase &base, QJsonObject &row)
{
    if (const auto kept = keptColumnsOf(c, table, row.value(QLatin1String("id")).toString(), base))
        row.insert(kKeptColumnsKey, *kept);
}

std::optional<SeenRecords> seenRecordsOf(
    db::SqliteConnection &c, const QString &table, const QString &id, bool deleted)
{
    // Only a deletion names the records it saw; a live row never gets the key.
    if (!deleted || id.isEmpty())
        return std::nullopt;
    // The statements are fixed texts, one per table that has records of its own.
    QString key;
    QString sql;
    // The list taken when the deletion was written (a row '' marks it taken); a deletion
    // written before the ledger took lists names the records held now.
    const auto takenList = [&](const QString &select) -> std::optional<SeenRecords> {
        // The lambda reads key by reference, so each branch sets key before calling it. Rows '',
        // s1 and s2 give "s1,s2"; the '' row alone gives an empty list, which is still an answer
        // and stops the fallback query from adding records that came after the deletion.
        QStringList taken;
        bool listed = false;
        for (const db::Row &r : c.query(select, { id })) {
            listed = true;
            if (!r.at(0).toString().isEmpty())
                taken << r.at(0).toString();
        }
        if (!listed)
            return std::nullopt;
        return SeenRecords { key, taken.join(QLatin1Char(',')) };
    };
    if (table == QLatin1String("customers")) {
        key = kSeenSalesKey;
        if (auto taken = takenList(QStringLiteral("SELECT sale_id FROM sync_deletion_seen_sales "
                                                  "WHERE customer_id = ? ORDER BY sale_id")))
            return taken;
        sql = QStringLiteral("SELECT id FROM sales WHERE customer_id = ?");
    } else if (table == QLatin1String("products")) {
        key = kSeenRecordsKey;
        if (auto taken = takenList(QStringLiteral("SELECT record_id FROM "
                                                  "sync_deletion_seen_records WHERE product_id "
                                                  "= ? ORDER BY record_id")))
            return taken;
        // A sale's own movements are never asked about (they follow its line): the list leaves
        // them out, half of what a much-sold product would send.
        sql = QStringLiteral("SELECT id FROM sale_items WHERE product_id = ?1 UNION ALL SELECT "
                             "id FROM order_items WHERE product_id = ?1 UNION ALL SELECT id FROM "
                             "stock_movements WHERE product_id = ?1 AND COALESCE(reference_type, "
                             "'') NOT IN ('sale', 'sale_cancel')");
    } else {
        return std::nullopt;
    }
    QStringList ids;
    for (const db::Row &r : c.query(sql, { id }))
        ids << r.at(0).toString();
    // A deletion that saw no records still returns its key with an empty text, unlike the none
    // returned for other tables.
    return SeenRecords { key, ids.join(QLatin1Char(',')) };
}

void addSeenRecords(db::SqliteConnection &c, const QString &table, QJsonObject &row)
{
    // A missing key reads as undefined and a live row may carry an explicit null, so both have to
    // be ruled out before the row counts as deleted.
    const QJsonValue deleted = row.value(QLatin1String("deleted_at"));
    if (const auto seen = seenRecordsOf(c, table, row.value(QLatin1String("id")).toString(),
            !deleted.isNull() && !deleted.isUndefined()))
        row.insert(seen->key, seen->ids);
}

bool isSeenRecordsKey(const QString &key)
{
    // The kept columns key counts here too, although it names columns and not records.
    return key == kSeenSalesKey || key == kSeenRecordsKey || key == kKeptColumnsKey;
}

db::OrderedJsonObject uploadRowContent(const QString &table, const db::ColumnValues &row,
    const PushOptions &options, const EditBase &base, const QString &deviceId)
{
    // The table's own columns come first and the three edit keys after them; an unknown base is
    // written as null, so the keys are present in every upload.
    db::OrderedJsonObject out = pushRowOrdered(table, row, options);
    out.insert(kBaseUpdatedAtKey,
        base.seconds ? db::JsonValue(baseVersionText(*base.seconds)) : db::JsonValue());
    out.insert(kBaseVersionKey,
        base.version ? db::JsonValue(serverMicrosText(*base.version)) : db::JsonValue());
    out.insert(kDeviceIdKey, db::JsonValue(deviceId));
    return out;
}

void addEditKeys(QJsonObject &row, const EditBase &base, const QString &deviceId)
{
    // Inserting replaces a value the object already has, so a row built earlier ends up with the
    // base and computer id given now.
    row.insert(kBaseUpdatedAtKey,
        base.seconds ? QJsonValue(baseVersionText(*base.seconds)) : QJsonValue(QJsonValue::Null));
    row.insert(kBaseVersionKey,
        base.version ? QJsonValue(serverMicrosText(*base.version)) : QJsonValue(QJsonValue::Null));
    row.insert(kDeviceIdKey, deviceId);
}

QString baseVersionText(qint64 baseSeconds)
{
    return toServerTime(QDateTime::fromSecsSinceEpoch(baseSeconds, Qt::UTC));
}

QHash<QString, EditBase> editBases(
    db::SqliteConnection &c, const QString &table, const QStringList &ids)
{
    QHash<QString, EditBase> out;
    // The ids are asked for in slices so that no statement binds more than kIdsPerStatement of
    // them besides the table name. An id that matches no row with a base is simply absent from the
    // result.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QStringList chunk = ids.mid(start, kIdsPerStatement);
        QVariantList args { table };
        for (const QString &id : chunk)
            args << id;
        const auto rows = c.query(QStringLiteral("SELECT record_id, base_version, "
                                                 "base_server_version FROM sync_edit_versions "
                                                 "WHERE table_name = ? AND (base_version IS NOT "
                                                 "NULL OR base_server_version IS NOT NULL) AND "
                                                 "record_id IN (")
                + placeholderList(chunk.size()) + QLatin1Char(')'),
            args);
        for (const db::Row &row : rows) {
            // Either base may be null on its own, since the query accepts a row that has just one
            // of them.
            EditBase base;
            if (const QVariant v = row.value(QStringLiteral("base_version")); !v.isNull())
                base.seconds = v.toLongLong();
            if (const QVariant v = row.value(QStringLiteral("base_server_version")); !v.isNull())
                base.version = v.toLongLong();
            out.insert(row.value(QStringLiteral("record_id")).toString(), base);
        }
    }
    return out;
}

namespace {

QStringList columnList(const QString &text)
{
    // Empty parts and repeats are dropped while the order stays: "name,,phone,name" becomes name,
    // phone.
    QStringList out;
    for (const QString &column : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!out.contains(column))
            out << column;
    return out;
}

} // namespace

std::optional<OwnEdit> ownEditOf(db::SqliteConnection &c, const QString &table, const QString &id)
{
    const auto rows = c.query(QStringLiteral("SELECT edited_server_version, edited_columns FROM "
                                             "sync_edit_versions WHERE table_name = ? AND "
                                             "record_id = ?"),
        { table, id });
    // None means no edit is recorded at all; a recorded edit the server has not yet taken comes
    // back with its columns but no version.
    if (rows.isEmpty())
        return std::nullopt;
    OwnEdit edit;
    if (const QVariant v = rows.first().value(QStringLiteral("edited_server_version")); !v.isNull())
        edit.version = v.toLongLong();
    edit.columns = columnList(rows.first().value(QStringLiteral("edited_columns")).toString());
    return edit;
}

QStringList editedColumnsOf(db::SqliteConnection &c, const QString &table, const QString &id)
{
    return columnList(c.scalar(QStringLiteral("SELECT edited_columns FROM sync_edit_versions "
                                              "WHERE table_name = ? AND record_id = ?"),
                           { table, id })
                          .toString());
}

void rememberTakenEdit(db::SqliteConnection &c, const QString &table, const QString &id,
    ServerMicros version, bool stillWaiting)
{
    // With stillWaiting, the taken version also becomes the base: if an edit made from version 100
    // is taken as 120 while a newer one waits, that newer edit now counts as made from 120, and
    // server versions up to 120 no longer replace it. Otherwise the old base stays. The base in
    // seconds is left alone, and an id without a row gets none, because this only updates.
    c.execute(QStringLiteral("UPDATE sync_edit_versions SET edited_server_version = ?, "
                             "base_server_version = CASE WHEN ? THEN ? ELSE "
                             "base_server_version END WHERE table_name = ? AND record_id = ?"),
        { version, stillWaiting ? 1 : 0, version, table, id });
}

} // namespace kp::sync
