#pragma once

// The statements built from the catalogue: the write check, insert, partial update, whole-row
// replace and select, for any table, over records. Each runs on the connection it is given, so
// several of them form one transaction inside one database job:
//
//   handle.transaction([c = companion](SqliteConnection &conn) { return insertRecord(conn, c); });
//
// Values are always bound with "?"; table and column names come from the catalogue; a WHERE
// or ORDER BY text handed in must be written in the program (values in it go in `args`).

#include "database/column_values.h"
#include "database/record_errors.h"
#include "database/rows/record_ops.h"
#include "database/sqlite_connection.h"
#include "database/table_info.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <optional>

namespace kp::db {

/// The write check over a column map: each value given is checked against its column (null
/// where none is admitted, length bounds); when inserting, each required column must be given.
/// Failures come in column order under the field names. Values given as SQL are not checked.
QVector<WriteFailure> checkColumns(
    const TableInfo &table, const ColumnValues &values, bool inserting);

/// Runs the write check on a row record or partial-write record; throws InvalidDataError
/// (nothing written) when it fails. Inserts and whole-row replaces check with `inserting` set.
template <typename R> void checkWrite(const R &record, bool inserting = false)
{
    const QVector<WriteFailure> failures
        = checkColumns(R::table(), checkedColumns(record), inserting);
    if (!failures.isEmpty())
        throw InvalidDataError(record.toString(), failures);
}

/// INSERT of exactly the given columns; absent columns take their defaults. No conflict clause:
/// an existing id (or other unique key) fails the statement. Returns the new row's rowid.
qint64 insertColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values);
/// UPDATE of the given columns in the rows matching `where`; 0 without a statement when there
/// is nothing to write. Returns the number of rows changed.
int updateColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values,
    const QString &where, const QVariantList &whereArgs);
/// Rewrites the row whose id is the "id" entry: every given column but id; every column not
/// given that has a default takes the default; any other column keeps its stored value.
/// True when a row was rewritten. Never inserts.
bool replaceColumns(SqliteConnection &c, const TableInfo &table, const ColumnValues &values);

/// Checks the partial-write record as an insert, then inserts its present fields.
template <typename C> qint64 insertRecord(SqliteConnection &c, const C &record)
{
    checkWrite(record, true);
    return insertColumns(c, C::table(), record.toColumns());
}

/// Checks the partial-write record (present values only), then writes its present fields into
/// every row matching `where` (for example "\"business_id\" = ?" with the id in whereArgs).
template <typename C>
int updateRecords(
    SqliteConnection &c, const C &record, const QString &where, const QVariantList &whereArgs = {})
{
    checkWrite(record, false);
    return updateColumns(c, C::table(), record.toColumns(), where, whereArgs);
}

/// updateRecords on the row with this id.
template <typename C> int updateRecordById(SqliteConnection &c, const QString &id, const C &record)
{
    return updateRecords(c, record, QStringLiteral("\"id\" = ?"), { id });
}

/// Whole-row replace by the record's id, checked as an insert. A row record writes every
/// column (nulls as NULL); a partial-write record writes its present fields and resets absent
/// columns that have a default.
template <typename R> bool replaceRecord(SqliteConnection &c, const R &record)
{
    checkWrite(record, true);
    if constexpr (R::isCompanion)
        return replaceColumns(c, R::table(), record.toColumns());
    else
        return replaceColumns(c, R::table(), rowColumns(record, false));
}

/// SELECT of every column of the table, optionally filtered and ordered, read into records.
template <typename R>
QVector<R> selectRecords(SqliteConnection &c, const QString &where = {},
    const QVariantList &whereArgs = {}, const QString &orderBy = {})
{
    const TableInfo &t = R::table();
    QString sql = QStringLiteral("SELECT ") + t.selectList() + QStringLiteral(" FROM ")
        + quoteIdentifier(t.name());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return mapRows<R>(c.query(sql, whereArgs));
}

/// The row with this id, deleted or not; none when there is no such row.
template <typename R> std::optional<R> findRecordById(SqliteConnection &c, const QString &id)
{
    const QVector<R> rows = selectRecords<R>(c, QStringLiteral("\"id\" = ?"), { id });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

} // namespace kp::db
