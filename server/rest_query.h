#pragma once

// The query language of the REST interface: filters ("col=op.value", "or=(...)",
// "and=(...)", "not."), "select", "order", "limit", "offset" and "on_conflict", parsed into a
// tree and turned into a WHERE clause whose every value is a bound parameter and whose every
// identifier is a column of the table.

#include "api_error.h"
#include "pg.h"
#include "schema_catalog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kpb {

struct Condition
{
    enum class Kind { leaf, allOf, anyOf };
    Kind kind = Kind::leaf;
    bool negate = false;
    QString column {};
    QString op {};
    QString value {};
    /// The values of "in".
    QStringList list {};
    QList<Condition> children {};
};

struct OrderTerm
{
    QString column {};
    bool ascending = true;
    /// None: the database's default (nulls last ascending, first descending).
    std::optional<bool> nullsFirst {};
};

struct RestQuery
{
    /// Selected columns; empty means every column.
    QStringList select {};
    QList<Condition> filters {};
    QList<OrderTerm> order {};
    std::optional<qint64> limit {};
    std::optional<qint64> offset {};
    QStringList onConflict {};
};

/// The items of an encoded query string, decoded as HTML forms and the hosted API decode them:
/// "+" is a space (a literal plus arrives as "%2B"), then percent escapes are UTF-8 bytes.
QList<QPair<QString, QString>> decodeQueryItems(const QByteArray &encodedQuery);

/// Parses the query items of a table request; a malformed item gives a 400 "PGRST100".
std::optional<RestQuery> parseRestQuery(
    const QList<QPair<QString, QString>> &items, ApiError *error);

/// Splits "a,b(c,d),\"e,f\"" at the commas outside parentheses and double quotes.
QStringList splitTopLevel(const QString &text);

/// Builds SQL over one table: identifiers only from the table's columns, values as $n
/// parameters appended to params. Unknown columns give a 400 "42703".
class SqlBuilder
{
public:
    SqlBuilder(const TableInfo &table, QList<PgParam> &params)
        : m_table(table)
        , m_params(params)
    { }

    bool where(const QList<Condition> &filters, QByteArray *sql, ApiError *error);
    bool orderBy(const QList<OrderTerm> &order, QByteArray *sql, ApiError *error);
    /// The selected columns, each qualified with the table; all columns for an empty list.
    bool columns(const QStringList &select, QByteArray *sql, ApiError *error);
    /// A column known to the table, quoted; none (and the error filled) otherwise.
    std::optional<QByteArray> column(const QString &name, ApiError *error) const;
    QByteArray bind(const PgParam &value);
    QByteArray qualifiedTable() const { return quoteIdent(m_table.name); }

private:
    bool condition(const Condition &c, QByteArray *sql, ApiError *error);

    const TableInfo &m_table;
    QList<PgParam> &m_params;
};

} // namespace kpb
