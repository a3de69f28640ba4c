#include "sync/edit_versions.h"

#include "sync/synced_tables.h"

#include <QDateTime>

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
    c.execute(QStringLiteral("DELETE FROM sync_edit_versions WHERE table_name = ? AND "
                             "record_id = ?"),
        { table, id });
}

db::OrderedJsonObject uploadRowContent(db::SqliteConnection &c, const QString &table,
    const db::ColumnValues &row, const PushOptions &options)
{
    const QString id = row.value(QStringLiteral("id")).toString();
    return uploadRowContent(
        table, row, options, id.isEmpty() ? std::nullopt : editBaseSeconds(c, table, id));
}

db::OrderedJsonObject uploadRowContent(const QString &table, const db::ColumnValues &row,
    const PushOptions &options, std::optional<qint64> baseSeconds)
{
    db::OrderedJsonObject out = pushRowOrdered(table, row, options);
    out.insert(kBaseUpdatedAtKey,
        baseSeconds ? db::JsonValue(baseVersionText(*baseSeconds)) : db::JsonValue());
    return out;
}

QString baseVersionText(qint64 baseSeconds)
{
    return toServerTime(QDateTime::fromSecsSinceEpoch(baseSeconds, Qt::UTC));
}

QHash<QString, qint64> editBases(
    db::SqliteConnection &c, const QString &table, const QStringList &ids)
{
    QHash<QString, qint64> out;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QStringList chunk = ids.mid(start, kIdsPerStatement);
        QVariantList args { table };
        for (const QString &id : chunk)
            args << id;
        const auto rows = c.query(QStringLiteral("SELECT record_id, base_version FROM "
                                                 "sync_edit_versions WHERE table_name = ? AND "
                                                 "base_version IS NOT NULL AND record_id IN (")
                + placeholderList(chunk.size()) + QLatin1Char(')'),
            args);
        for (const db::Row &row : rows)
            out.insert(row.value(QStringLiteral("record_id")).toString(),
                row.value(QStringLiteral("base_version")).toLongLong());
    }
    return out;
}

} // namespace kp::sync
