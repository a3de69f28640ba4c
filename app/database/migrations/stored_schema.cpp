/*
 * Looks up the CREATE statements kept in sqlite_master and compares them as plain text, so even
 * different spacing counts as a change.
 */
#include "database/migrations/stored_schema.h"

namespace kp::db {

QString storedSchemaSql(SqliteConnection &c, const QString &type, const QString &name)
{
    return c
        .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?"),
            { type, name })
        .toString();
}

bool standsAsWritten(SqliteConnection &c, const QString &type, const SchemaStatements &objects)
{
    for (const auto &[name, sql] : objects) {
        // A missing object reads as empty text and so differs from its statement; an empty list
        // answers true.
        if (storedSchemaSql(c, type, name) != sql)
            return false;
    }
    return true;
}

QStringList schemaNames(const SchemaStatements &objects)
{
    QStringList names;
    for (const auto &[name, sql] : objects)
        names << name;
    return names;
}

} // namespace kp::db
