#pragma once

// The behaviour every row record and partial-write record shares, written once over the
// column visitors the catalogue generates (forEachColumn, zipColumns). The record classes
// forward to these; code outside the database layer calls the record members instead.

#include "database/column_values.h"
#include "database/rows/field_values.h"
#include "database/rows/ordered_json.h"
#include "database/rows/value.h"
#include "database/sqlite_connection.h"

#include <QStringList>
#include <QVector>

#include <optional>

namespace kp::db {

/// "Class(field: value, field: value)"; a partial-write record prints each field as
/// Value(…) or Value.absent() and ends with its "rowid" entry.
template <typename R> QString recordText(const R &r)
{
    QStringList parts;
    R::forEachColumn(r, [&](const ColumnDef &c, const auto &v) {
        parts << QLatin1String(c.field) + QStringLiteral(": ") + fieldText(v);
    });
    if constexpr (R::isCompanion)
        parts << QStringLiteral("rowid: ") + r.rowid.toString();
    return QLatin1String(R::className) + QLatin1Char('(') + parts.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

/// One entry per field, in column order, keyed by the field name.
template <typename R> OrderedJsonObject recordJson(const R &r)
{
    OrderedJsonObject json;
    R::forEachColumn(r, [&](const ColumnDef &c, const auto &v) {
        json.insert(QLatin1String(c.field), jsonValue(v));
    });
    return json;
}

/// Row records: every field in column order. Partial-write records: the same present fields
/// with equal values (absent equals absent), rowid included.
template <typename R> bool recordsEqual(const R &a, const R &b)
{
    if (&a == &b)
        return true;
    bool equal = true;
    R::zipColumns(a, b, [&](const ColumnDef &, const auto &x, const auto &y) {
        equal = equal && fieldEquals(x, y);
    });
    if constexpr (R::isCompanion)
        equal = equal && a.rowid == b.rowid;
    return equal;
}

template <typename T> size_t valueHash(const Value<T> &v)
{
    if (v.isAbsent())
        return 0;
    return v.isExpression() ? qHash(v.expression()) : fieldHash(v.value());
}

/// Equal records hash alike: a row record hashes every field, a partial-write record the
/// column names and values of its present fields.
template <typename R> size_t recordHash(const R &r, size_t seed)
{
    size_t h = seed;
    R::forEachColumn(r, [&](const ColumnDef &c, const auto &v) {
        if constexpr (R::isCompanion) {
            if (v.isPresent())
                h = hashCombine(hashCombine(h, qHash(QLatin1String(c.name))), valueHash(v));
        } else {
            h = hashCombine(h, fieldHash(v));
        }
    });
    if constexpr (R::isCompanion)
        h = hashCombine(h, valueHash(r.rowid));
    return h;
}

/// Column map of a row record: every column in order; a nullable column without a value is
/// left out when nullToAbsent is set and written as NULL when it is clear.
template <typename R> ColumnValues rowColumns(const R &r, bool nullToAbsent)
{
    ColumnValues out;
    R::forEachColumn(r, [&](const ColumnDef &c, const auto &v) {
        QVariant value = fieldVariant(v);
        if (isSqlNull(value) && c.nullable && nullToAbsent)
            return;
        out.append({ QLatin1String(c.name), c.kind, std::move(value), {} });
    });
    return out;
}

/// Column map of a partial-write record: its present fields in order, then "rowid" if present.
template <typename C> ColumnValues companionColumns(const C &record)
{
    ColumnValues out;
    auto add = [&](const QString &column, ColumnKind kind, const auto &v) {
        if (v.isAbsent())
            return;
        if (v.isExpression())
            out.append({ column, kind, {}, v.expression() });
        else
            out.append({ column, kind, fieldVariant(v.value()), {} });
    };
    C::forEachColumn(
        record, [&](const ColumnDef &c, const auto &v) { add(QLatin1String(c.name), c.kind, v); });
    add(QStringLiteral("rowid"), ColumnKind::Integer, record.rowid);
    return out;
}

/// The column map the write check reads: nulls of a row record left out.
template <typename R> ColumnValues checkedColumns(const R &r)
{
    if constexpr (R::isCompanion)
        return companionColumns(r);
    else
        return rowColumns(r, true);
}

/// A copy of the row with every present plain value of the partial-write record put in.
template <typename R, typename C> R copyWithChanges(const R &row, const C &changes)
{
    R copy = row;
    R::zipColumns(copy, changes, [](const ColumnDef &, auto &field, const auto &v) {
        if (v.isPresent() && !v.isExpression())
            field = v.value();
    });
    return copy;
}

template <typename T> void presentUnlessNull(Value<T> &out, const T &value)
{
    out = value;
}
template <typename T>
void presentUnlessNull(Value<std::optional<T>> &out, const std::optional<T> &value)
{
    if (value)
        out = value;
}

/// The partial-write record of a row: every field present, except nullable fields without a
/// value, which stay absent (so a write through it never clears a column).
template <typename C, typename R> C companionOf(const R &row)
{
    C out;
    R::zipColumns(out, row,
        [](const ColumnDef &, auto &v, const auto &field) { presentUnlessNull(v, field); });
    return out;
}

/// Builds a row record from stored values, given how to find the value of each column.
template <typename R, typename ValueAt> R readRecordWith(ValueAt &&valueAt)
{
    R r;
    std::size_t position = 0;
    R::forEachColumn(r, [&](const ColumnDef &c, auto &field) {
        readField(field, valueAt(position++, c), c, R::tableName);
    });
    return r;
}

/// The result-column name of a column: "name", or "prefix.name".
inline QString prefixedColumn(const QString &prefix, const ColumnDef &c)
{
    return prefix.isEmpty() ? QString::fromLatin1(c.name)
                            : prefix + QLatin1Char('.') + QLatin1String(c.name);
}

/// Reads one result row; every column is taken under its name, or under prefix + "." + name.
template <typename R> R readRecord(const Row &row, const QString &prefix)
{
    return readRecordWith<R>(
        [&](std::size_t, const ColumnDef &c) { return row.value(prefixedColumn(prefix, c)); });
}

/// Reads many result rows of one query, finding each column's position once.
template <typename R> QVector<R> mapRows(const QVector<Row> &rows, const QString &prefix = {})
{
    QVector<R> out;
    if (rows.isEmpty())
        return out;
    QVector<int> positions;
    for (const ColumnDef &c : R::columnDefs)
        positions << int(rows.first().names().indexOf(prefixedColumn(prefix, c)));
    out.reserve(rows.size());
    for (const Row &row : rows) {
        out << readRecordWith<R>([&](std::size_t i, const ColumnDef &) {
            const int at = positions[int(i)];
            return at < 0 ? QVariant() : row.at(at);
        });
    }
    return out;
}

} // namespace kp::db
