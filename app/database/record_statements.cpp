/*
 * Checks column values against a table's definition and turns them into INSERT and UPDATE
 * statements. Plain values travel as bound arguments in the order of their placeholders, while
 * expressions are placed in the SQL text as they stand. The writing functions do not run
 * checkColumns themselves, so a caller that wants the check has to call it first. A replace fills
 * in defaults and then goes through the same update path as a partial change.
 */
#include "database/record_statements.h"

#include <QStringList>

namespace kp::db {

namespace {
const QString kRequired = QStringLiteral("This value was required, but isn't present");
const QString kNotNullable
    = QStringLiteral("This column is not nullable and doesn't have a default "
                     "value. Null fields thus can't be inserted.");

/// The reason a plain value does not fit its column, or an empty text when it fits.
QString valueFailure(const ColumnDef &column, const ColumnValue &given)
{
    // Null is settled before the length, so a nullable column with a length bound accepts null but
    // still refuses empty text. With a maximum of 50, lengths 1 to 50 pass, and a character
    // outside the basic plane counts as two.
    if (given.isNull())
        return column.nullable ? QString() : kNotNullable;
    if (!column.hasLengthBound())
        return {};
    const qsizetype length = given.value.toString().size(); // UTF-16 code units
    if (length < 1)
        return QStringLiteral("Must at least be 1 characters long.");
    if (length > column.rules.maxLength)
        return QStringLiteral("Must at most be %1 characters long.").arg(column.rules.maxLength);
    return {};
}

/// "a" = ?, "b" = expr, … with the bound values appended to args.
QString assignments(const ColumnValues &values, QVariantList &args)
{
    QStringList parts;
    for (const ColumnValue &v : values) {
        // An expression adds no argument, which keeps arguments and question marks in step: a = 5,
        // b = an expression and c = 7 give two question marks and the arguments 5 and 7.
        if (v.isExpression()) {
            parts << quoteIdentifier(v.column) + QStringLiteral(" = ") + v.expression;
        } else {
            parts << quoteIdentifier(v.column) + QStringLiteral(" = ?");
            args << v.binding();
        }
    }
    return parts.join(QStringLiteral(", "));
}

/// The value a column takes when a replace leaves it out: its default, bound or as SQL.
ColumnValue defaultValue(const ColumnDef &column)
{
    ColumnValue v { QLatin1String(column.name), column.kind, {}, {} };
    const ColumnRules &s = column.rules;
    switch (s.defaultKind) {
    case DefaultKind::Text:
        v.value = QString::fromUtf8(s.defaultText);
        break;
    case DefaultKind::Integer:
        v.value = s.defaultInteger;
        break;
    case DefaultKind::Real:
        v.value = s.defaultReal;
        break;
    case DefaultKind::Boolean:
        v.value = s.defaultBoolean;
        break;
    case DefaultKind::CurrentTime:
        v.expression = currentTimeSql();
        break;
    // Without a default the value stays null; replaceColumns avoids this case by asking
    // hasDefault() first.
    case DefaultKind::None:
        break;
    }
    return v;
}
} // namespace

// Collects every failure in table order instead of stopping at the first, so one error can report
// them all. An empty result means the values fit.
QVector<WriteFailure> checkColumns(
    const TableInfo &table, const ColumnValues &values, bool inserting)
{
    QVector<WriteFailure> failures;
    // Column maps come in table order, so the next entry is tried first; a map in another
    // order is still searched whole.
    auto next = values.begin();
    for (const ColumnDef &column : table.columns()) {
        const QLatin1String name(column.name);
        const ColumnValue *given = nullptr;
        // The position moves on only after a match. For columns a, b, c and values a, c, the entry
        // c stays next while b is searched for and not found, then matches at once.
        if (next != values.end() && QAnyStringView::equal(next->column, name))
            given = &*next++;
        else
            given = values.find(name);
        QString reason;
        // An expression passes unchecked because its result is known only when the statement runs.
        // A left-out column fails only on insert, since an update simply does not touch it.
        if (given)
            reason = given->isExpression() ? QString() : valueFailure(column, *given);
        else if (inserting && column.required())
            reason = kRequired;
        if (!reason.isEmpty())
            failures.append({ QLatin1String(column.field), reason });
    }
    return failures;
}

qint64 insertColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values)
{
    const QString into = QStringLiteral("INSERT INTO ") + quoteIdentifier(table.name());
    // SQL has no INSERT form with an empty column list, so a row made only of defaults needs its
    // own statement.
    if (values.isEmpty()) {
        c.execute(into + QStringLiteral(" DEFAULT VALUES"));
        return c.lastInsertRowId();
    }
    QString sql = into;
    sql.reserve(into.size() + values.size() * 24 + 16);
    QString placeholders;
    QVariantList args;
    args.reserve(values.size());
    bool first = true;
    sql += QStringLiteral(" (");
    // Column names and placeholders grow in the same pass, so the nth placeholder belongs to the
    // nth column.
    for (const ColumnValue &v : values) {
        if (!first) {
            sql += QStringLiteral(", ");
            placeholders += QStringLiteral(", ");
        }
        first = false;
        sql += quoteIdentifier(v.column);
        if (v.isExpression()) {
            placeholders += v.expression;
        } else {
            placeholders += QLatin1Char('?');
            args << v.binding();
        }
    }
    sql += QStringLiteral(") VALUES (") + placeholders + QLatin1Char(')');
    c.execute(sql, args);
    return c.lastInsertRowId();
}

int updateColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values,
    const QString &where, const QVariantList &whereArgs)
{
    // An UPDATE with nothing to set is not valid SQL, so no statement is run.
    if (values.isEmpty())
        return 0;
    QVariantList args;
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.name())
        + QStringLiteral(" SET ") + assignments(values, args);
    // An empty condition leaves out the WHERE clause, and the update then covers the whole table.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // Question marks are numbered from left to right, so the SET arguments must come before those
    // of the condition.
    return c.execute(sql, args + whereArgs);
}

// Rewrites the row with the given id and returns whether a row was changed; it never inserts one.
bool replaceColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values)
{
    ColumnValues written;
    for (const ColumnDef &column : table.columns()) {
        const QLatin1String name(column.name);
        if (name == QLatin1String("id"))
            continue;
        // A given value wins over the default. A column with neither is left out of the statement
        // and keeps what the row already holds.
        if (const ColumnValue *given = values.find(name))
            written.append(*given);
        else if (column.hasDefault())
            written.append(defaultValue(column));
    }
    const QVariant id = values.value(QStringLiteral("id"));
    // A comparison with NULL matches no row, so a missing id is answered without running the
    // update.
    if (written.isEmpty() || isSqlNull(id))
        return false;
    return updateColumns(c, table, written, QStringLiteral("\"id\" = ?"), { id }) > 0;
}

} // namespace kp::db
