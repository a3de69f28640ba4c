#pragma once

// What the REST interface may name: the tables, views and functions of the public schema,
// read from the database at start. Every identifier in a statement the gateway builds comes
// from here; a name a caller sends is only ever looked up, never written into SQL.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kpb {

class PgConnection;

struct ColumnInfo
{
    QString name {};
    /// The column's type as the database writes it ("text", "numeric", ...).
    QString type {};
    /// For a column only some callers may read: the SQL expression read in its place, with
    /// "$table" standing for the table. Empty for an ordinary column.
    QString readExpression {};
};

struct TableInfo
{
    QString name {};
    bool isView = false;
    QList<ColumnInfo> columns {};
    QStringList primaryKey {};

    const ColumnInfo *column(const QString &name) const;
};

struct FunctionInfo
{
    QString name {};
    QStringList argNames {};
    QStringList argTypes {};
    /// How many trailing arguments have defaults.
    int defaults = 0;
    bool returnsSet = false;
    QString returnType {};
};

class SchemaCatalog
{
public:
    bool load(PgConnection &connection, QString *error);
    const TableInfo *table(const QString &name) const;
    const FunctionInfo *function(const QString &name) const;
    QStringList tableNames() const;

private:
    QHash<QString, TableInfo> m_tables;
    QHash<QString, FunctionInfo> m_functions;
};

} // namespace kpb
