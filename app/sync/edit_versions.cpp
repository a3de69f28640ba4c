#include "sync/edit_versions.h"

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
    db::OrderedJsonObject out = pushRowOrdered(table, row, options);
    const QString id = row.value(QStringLiteral("id")).toString();
    const std::optional<qint64> base = id.isEmpty() ? std::nullopt : editBaseSeconds(c, table, id);
    out.insert(kBaseUpdatedAtKey,
        base ? db::JsonValue(toServerTime(QDateTime::fromSecsSinceEpoch(*base, Qt::UTC)))
             : db::JsonValue());
    return out;
}

} // namespace kp::sync
