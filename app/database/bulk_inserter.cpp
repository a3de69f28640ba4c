#include "database/bulk_inserter.h"

#include <stdexcept>

namespace kp::db {

namespace {
const QStringList &checkedColumns(const TableInfo &table, const QStringList &columns)
{
    if (columns.isEmpty())
        throw std::invalid_argument("a bulk insert needs at least one column");
    for (const QString &column : columns) {
        if (!table.column(column))
            throw std::invalid_argument(
                "not a column of " + table.name().toStdString() + ": " + column.toStdString());
    }
    return columns;
}

/// SQLite deletes a row that a REPLACE replaces without firing the table's delete triggers, so
/// a replace of a customer would leave its old row in the kept totals (customer_totals), and a
/// replace of a credit or a sale that moves it to another customer would leave the old
/// customer out of the overdue change log.
BulkInserter::OnConflict checkedConflictRule(
    const TableInfo &table, BulkInserter::OnConflict onConflict)
{
    if (onConflict == BulkInserter::OnConflict::Replace
        && (table.name() == QLatin1String("customers") || table.name() == QLatin1String("credits")
            || table.name() == QLatin1String("sales")))
        throw std::invalid_argument(table.name().toStdString()
            + " rows are never replaced: the triggers that keep the derived tables would miss "
              "the replaced row");
    return onConflict;
}

SqliteConnection &inOpenTransaction(SqliteConnection &c)
{
    if (!c.inTransaction())
        throw std::logic_error("a bulk insert runs inside the caller's transaction");
    return c;
}
} // namespace

BulkInserter::BulkInserter(
    SqliteConnection &c, const TableInfo &table, const QStringList &columns, OnConflict onConflict)
    : m_c(inOpenTransaction(c))
    , m_st(c,
          insertSql(
              table.name(), checkedColumns(table, columns), checkedConflictRule(table, onConflict)))
    , m_columns(int(columns.size()))
{ }

QString BulkInserter::insertSql(
    const QString &table, const QStringList &columns, OnConflict onConflict)
{
    QString sql = QStringLiteral("INSERT ");
    if (onConflict == OnConflict::Ignore)
        sql += QStringLiteral("OR IGNORE ");
    else if (onConflict == OnConflict::Replace)
        sql += QStringLiteral("OR REPLACE ");
    sql += QStringLiteral("INTO ") + quoteIdentifier(table) + QStringLiteral(" (");
    QString placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            sql += QStringLiteral(", ");
            placeholders += QStringLiteral(", ");
        }
        sql += quoteIdentifier(columns.at(i));
        placeholders += QLatin1Char('?');
    }
    return sql + QStringLiteral(") VALUES (") + placeholders + QLatin1Char(')');
}

void BulkInserter::checkWidth(int given) const
{
    if (given != m_columns)
        throw std::invalid_argument("a bulk insert row has " + std::to_string(given)
            + " values for " + std::to_string(m_columns) + " columns");
}

void BulkInserter::insert(const QVariantList &values)
{
    checkWidth(int(values.size()));
    m_st.bindAll(values);
    finishRow();
}

void BulkInserter::finishRow()
{
    // The reset comes first even when the step fails, so the statement is ready for the next
    // row of a caller that handles the failure (a skipped row inside a savepoint).
    struct ResetAfter
    {
        Statement &st;
        ~ResetAfter() { st.reset(); }
    } resetAfter { m_st };
    m_st.step();
    m_written += m_c.changes();
}

} // namespace kp::db
