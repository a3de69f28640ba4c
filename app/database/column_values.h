#pragma once

// A column map: SQL column names with the values to write, in column order. Records give one
// (toColumns); the write check and the insert, update and replace statements read it.

#include "database/column_def.h"
#include "database/rows/field_values.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kp::db {

/// One entry: a plain value of the column's kind (an invalid QVariant for NULL), or an SQL
/// expression written into the statement as it stands.
struct ColumnValue
{
    QString column;
    ColumnKind kind = ColumnKind::Text;
    QVariant value;
    QString expression;

    bool isExpression() const { return !expression.isEmpty(); }
    bool isNull() const { return !isExpression() && isSqlNull(value); }
    /// The value in its stored form, ready to bind.
    QVariant binding() const { return toBinding(kind, value); }
};

class ColumnValues
{
public:
    void append(ColumnValue value) { m_entries.append(std::move(value)); }

    bool contains(QAnyStringView column) const { return find(column) != nullptr; }
    /// The entry of the column, or null.
    const ColumnValue *find(QAnyStringView column) const
    {
        for (const ColumnValue &v : m_entries) {
            if (QAnyStringView::equal(v.column, column))
                return &v;
        }
        return nullptr;
    }
    /// The plain value of the column (invalid when missing or NULL).
    QVariant value(QAnyStringView column) const
    {
        const ColumnValue *v = find(column);
        return v ? v->value : QVariant();
    }
    QStringList columns() const
    {
        QStringList out;
        for (const ColumnValue &v : m_entries)
            out << v.column;
        return out;
    }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    QVector<ColumnValue> m_entries;
};

} // namespace kp::db
