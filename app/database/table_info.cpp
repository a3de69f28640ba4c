/*
 * Turns a table description into SQL text: CREATE TABLE statements, select lists and column
 * definitions. A TableInfo copies its names, unique keys and index statements into Qt strings, but
 * refers to its columns through the span it is given, so that array must outlive it and its
 * copies. createStatement() joins one columnDefinition() per column, which in turn draws on
 * sqlType() and defaultSql(), and then adds the table-level keys.
 */
#include "database/table_info.h"

#include "database/rows/field_values.h"
#include "database/sqlite_connection.h"

#include <QHashFunctions>

namespace kp::db {

TableInfo::TableInfo(const char *name, std::span<const ColumnDef> columns, UniqueKeys uniqueKeys,
    std::initializer_list<const char *> indexStatements)
    : m_name(QString::fromLatin1(name))
    , m_columns(columns)
{
    for (const auto &key : uniqueKeys) {
        QStringList set;
        for (const char *c : key)
            set << QString::fromLatin1(c);
        m_uniqueKeys << set;
    }
    for (const char *sql : indexStatements)
        m_indexStatements << QString::fromLatin1(sql);
}

TableInfo TableInfo::withAlias(const QString &alias) const
{
    // The copy views the same columns; only the alias differs, and createStatement() and qHash()
    // both pick it up through aliasedName().
    TableInfo copy = *this;
    copy.m_alias = alias;
    return copy;
}

const ColumnDef *TableInfo::column(QAnyStringView sqlName) const
{
    const int i = columnIndex(sqlName);
    return i < 0 ? nullptr : &m_columns[i];
}

int TableInfo::columnIndex(QAnyStringView sqlName) const
{
    // A linear scan that compares case-sensitively, so "Name" does not find "name" although SQLite
    // would treat them as one column.
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (QAnyStringView::equal(sqlName, QLatin1String(m_columns[i].name)))
            return int(i);
    }
    return -1;
}

namespace {
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}
} // namespace

QString TableInfo::createStatement() const
{
    QStringList parts;
    for (const ColumnDef &c : m_columns)
        parts << columnDefinition(c);
    // SQLite's grammar wants table constraints after the last column definition, so the keys are
    // appended once the loop is done.
    parts << QStringLiteral("PRIMARY KEY (") + quotedList(primaryKey()) + QLatin1Char(')');
    for (const QStringList &key : m_uniqueKeys)
        parts << QStringLiteral("UNIQUE (") + quotedList(key) + QLatin1Char(')');
    // With IF NOT EXISTS, a table already present keeps its old columns; changes to the
    // description do not reach it.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(aliasedName())
        + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString TableInfo::selectList(const QString &qualifier) const
{
    // With qualifier "c", a column id becomes "c"."id"; without one it is just "id".
    const QString prefix = qualifier.isEmpty() ? QString() : quoteIdentifier(qualifier) + '.';
    QStringList names;
    for (const ColumnDef &c : m_columns)
        names << prefix + quoteIdentifier(QLatin1String(c.name));
    return names.join(QStringLiteral(", "));
}

size_t qHash(const TableInfo &t, size_t seed)
{
    return qHashMulti(seed, t.aliasedName(), t.name());
}

QString sqlType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("TEXT");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        break;
    }
    return QStringLiteral("INTEGER");
}

QString currentTimeSql()
{
    // strftime returns text, so the cast is what makes this an integer: seconds since 1970 in UTC.
    return QStringLiteral("CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)");
}

namespace {
/// The default's SQL text; an expression goes in parentheses, a plain constant does not.
QString defaultSql(const ColumnRules &s)
{
    switch (s.defaultKind) {
    case DefaultKind::Text:
        // Doubling inner quotes keeps the literal whole: O'Neil becomes 'O''Neil'.
        return QLatin1Char('\'')
            + QString::fromUtf8(s.defaultText).replace(QLatin1Char('\''), QStringLiteral("''"))
            + QLatin1Char('\'');
    case DefaultKind::Integer:
        return QString::number(s.defaultInteger);
    case DefaultKind::Real:
        return formatReal(s.defaultReal);
    case DefaultKind::Boolean:
        return s.defaultBoolean ? QStringLiteral("1") : QStringLiteral("0");
    case DefaultKind::CurrentTime:
        return QLatin1Char('(') + currentTimeSql() + QLatin1Char(')');
    case DefaultKind::None:
        break;
    }
    return {};
}
} // namespace

QString columnDefinition(const ColumnDef &c)
{
    const QString name = quoteIdentifier(QLatin1String(c.name));
    QString sql = name + QLatin1Char(' ') + sqlType(c.kind)
        + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (c.hasDefault())
        sql += QStringLiteral(" DEFAULT ") + defaultSql(c.rules);
    // A reference takes precedence: a Boolean column that has one gets no CHECK. In a nullable
    // Boolean column NULL still passes, because SQLite rejects a row only when the CHECK is false,
    // not when it is NULL.
    if (c.rules.referencedTable)
        sql += QStringLiteral(" REFERENCES ") + QLatin1String(c.rules.referencedTable)
            + QStringLiteral(" (id)");
    else if (c.kind == ColumnKind::Boolean)
        sql += QStringLiteral(" CHECK (") + name + QStringLiteral(" IN (0, 1))");
    return sql;
}

} // namespace kp::db
