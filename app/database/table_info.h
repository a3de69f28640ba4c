#pragma once

// The descriptor of one table: its SQL name, its columns in table order, its primary key
// ({id} for every table), its unique keys and the indexes that belong to it. The creation
// statement is rendered from it, so the file format follows the catalogue and nothing else.

#include "database/column_def.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <span>

namespace kp::db {

class TableInfo
{
public:
    using UniqueKeys = std::initializer_list<std::initializer_list<const char *>>;

    TableInfo(const char *name, std::span<const ColumnDef> columns, UniqueKeys uniqueKeys,
        std::initializer_list<const char *> indexStatements);

    /// The SQL table name.
    const QString &name() const { return m_name; }
    /// The alias when one is set ("excluded" is the only one the program makes), else the name.
    const QString &aliasedName() const { return m_alias.isEmpty() ? m_name : m_alias; }
    /// A copy of this descriptor under an alias.
    TableInfo withAlias(const QString &alias) const;

    /// The columns in table order.
    std::span<const ColumnDef> columns() const { return m_columns; }
    /// The column with this SQL name, or null.
    const ColumnDef *column(QAnyStringView sqlName) const;
    /// The position of the column with this SQL name, or -1.
    int columnIndex(QAnyStringView sqlName) const;
    /// The primary-key columns: {"id"} for every table of the schema.
    QStringList primaryKey() const { return { QStringLiteral("id") }; }
    /// The unique-key column sets, each in its fixed column order.
    const QVector<QStringList> &uniqueKeys() const { return m_uniqueKeys; }
    /// The CREATE INDEX statements of this table, in the order of the schema's entity list.
    const QStringList &indexStatements() const { return m_indexStatements; }

    /// "CREATE TABLE IF NOT EXISTS "name" (columns, PRIMARY KEY ("id"), UNIQUE (...));"
    QString createStatement() const;
    /// The quoted column names in table order, joined by ", " (for SELECT lists), each
    /// preceded by `qualifier.` when one is given.
    QString selectList(const QString &qualifier = {}) const;

    /// Same table and same aliased name.
    bool operator==(const TableInfo &o) const
    {
        return m_name == o.m_name && aliasedName() == o.aliasedName();
    }

private:
    QString m_name;
    QString m_alias;
    std::span<const ColumnDef> m_columns;
    QVector<QStringList> m_uniqueKeys;
    QStringList m_indexStatements;
};

/// Combines the aliased name and the table name.
size_t qHash(const TableInfo &t, size_t seed = 0);

/// One column as it stands inside CREATE TABLE (and ALTER TABLE … ADD COLUMN):
/// "name" TYPE NOT NULL|NULL [DEFAULT …] [REFERENCES t (id) | CHECK ("name" IN (0, 1))].
QString columnDefinition(const ColumnDef &column);

/// The SQL type of a kind: TEXT, INTEGER or REAL (booleans and date-times are INTEGER).
QString sqlType(ColumnKind kind);

/// The SQL expression of the current-time default: the Unix seconds of the moment it runs.
QString currentTimeSql();

} // namespace kp::db
