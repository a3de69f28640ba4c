#pragma once

// The value of one field of a partial-write record: absent (the column is not written) or
// present. A present value of a nullable field may be null (std::nullopt), which writes NULL;
// absent leaves the column as it is.
//
//   CustomersCompanion{.name = QStringLiteral("Ayşe"), .phone = std::nullopt}
//   // name: Value(Ayşe), phone: Value(null), everything else Value.absent()

#include "database/rows/field_values.h"

#include <QString>

#include <type_traits>
#include <utility>

namespace kp::db {

template <typename T> class Value
{
public:
    /// Absent.
    Value() = default;
    /// Present with the given value. Only conversions without narrowing are taken, so a real
    /// never lands truncated in an integer field and a pointer never becomes a boolean.
    template <typename U>
    requires(
        !std::is_same_v<std::remove_cvref_t<U>, Value> && requires { T { std::declval<U &&>() }; })
        Value(U &&value)
        : m_present(true)
        , m_value(std::forward<U>(value))
    { }

    static Value absent() { return {}; }
    /// Present, computed by SQL instead of bound (for example "\"version\" + 1"). The write check
    /// does not look at it. Only for SQL written in the program, never for text from data.
    static Value sql(const QString &expression)
    {
        Value v;
        v.m_present = true;
        v.m_expression = expression;
        return v;
    }

    bool isPresent() const { return m_present; }
    bool isAbsent() const { return !m_present; }
    bool isExpression() const { return m_present && !m_expression.isEmpty(); }
    /// The value carried; meaningful only when present and not an expression.
    const T &value() const { return m_value; }
    const QString &expression() const { return m_expression; }

    /// "Value(<value>)" when present, "Value.absent()" when absent.
    QString toString() const
    {
        if (!m_present)
            return QStringLiteral("Value.absent()");
        return QStringLiteral("Value(") + (isExpression() ? m_expression : fieldText(m_value))
            + QLatin1Char(')');
    }

    /// Both absent, or both present with equal values (or the same expression).
    bool operator==(const Value &o) const
    {
        if (m_present != o.m_present)
            return false;
        if (!m_present)
            return true;
        if (isExpression() || o.isExpression())
            return m_expression == o.m_expression;
        return fieldEquals(m_value, o.m_value);
    }

private:
    bool m_present = false;
    T m_value {};
    QString m_expression;
};

template <typename T> QString fieldText(const Value<T> &v)
{
    return v.toString();
}

template <typename T> bool fieldEquals(const Value<T> &a, const Value<T> &b)
{
    return a == b;
}

} // namespace kp::db
