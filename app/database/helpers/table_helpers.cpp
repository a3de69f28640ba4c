/*
 * Writes a row by its id, choosing between update and insert from the count of changed rows, and
 * reads one filtered customer list.
 */
#include "database/helpers/table_helpers.h"

namespace kp::db {

qint64 upsertColumnsById(SqliteConnection &c, const TableInfo &table, const ColumnValues &values)
{
    const QVariant id = values.value(QStringLiteral("id"));
    ColumnValues changes;
    for (const ColumnValue &v : values) {
        if (v.column != QLatin1String("id") && v.column != QLatin1String("rowid"))
            changes.append(v);
    }
    const QString byId = QStringLiteral("\"id\" = ?");
    const QString rowidOfId
        = QStringLiteral("SELECT rowid FROM ") + quoteIdentifier(table.name()) + " WHERE " + byId;
    const int changed = changes.isEmpty() ? 0 : updateColumns(c, table, changes, byId, { id });
    // With only an id given, no UPDATE runs and changed stays 0, so a lookup decides: a row that
    // exists returns its rowid, a missing one goes on to the insert.
    if (changed > 0 || (changes.isEmpty() && c.scalar(rowidOfId, { id }).isValid()))
        return c.scalar(rowidOfId, { id }).toLongLong();
    // Takes the full values, not the filtered changes, so the new row gets its id.
    return insertColumns(c, table, values);
}

QVector<Customer> activeCustomersOfBusiness(SqliteConnection &c, const QString &businessId)
{
    return selectRecords<Customer>(c,
        QStringLiteral("\"business_id\" = ? AND \"is_active\" = 1 AND \"deleted_at\" IS NULL"),
        { businessId }, QStringLiteral("\"name\" ASC"));
}

} // namespace kp::db
