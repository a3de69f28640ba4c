#pragma once

// The building blocks of the column catalogue: what kind of value a column holds, what the
// database fills in when an insert leaves it out, and the compile-time description of one
// column. Everything here is constexpr, so the catalogue is checked while it compiles.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace kp::db {

/// How a column's values are held in records and stored in SQLite.
enum class ColumnKind : std::uint8_t { Text, Integer, Real, Boolean, DateTime };

/// What the database writes into a column that an insert leaves out.
enum class DefaultKind : std::uint8_t { None, Text, Integer, Real, Boolean, CurrentTime };

/// The one particular of a column besides its kind and nullability: its default, the table it
/// references, or its length bound. No column of the schema has more than one of them (a
/// boolean's CHECK is implied by its kind).
struct ColumnRules
{
    DefaultKind defaultKind = DefaultKind::None;
    const char *defaultText = nullptr;
    qint64 defaultInteger = 0;
    double defaultReal = 0;
    bool defaultBoolean = false;
    /// The table whose `id` this column references, or null.
    const char *referencedTable = nullptr;
    /// The largest accepted length in UTF-16 code units (the least is then 1); 0 for none.
    int maxLength = 0;
};

/// No default, no reference, no length bound.
constexpr ColumnRules noDefault()
{
    return {};
}
constexpr ColumnRules defaultTo(const char *text)
{
    ColumnRules s;
    s.defaultKind = DefaultKind::Text;
    s.defaultText = text;
    return s;
}
constexpr ColumnRules defaultTo(int value)
{
    ColumnRules s;
    s.defaultKind = DefaultKind::Integer;
    s.defaultInteger = value;
    return s;
}
constexpr ColumnRules defaultTo(double value)
{
    ColumnRules s;
    s.defaultKind = DefaultKind::Real;
    s.defaultReal = value;
    return s;
}
constexpr ColumnRules defaultTo(bool value)
{
    ColumnRules s;
    s.defaultKind = DefaultKind::Boolean;
    s.defaultBoolean = value;
    return s;
}
/// The Unix seconds of the moment the row is inserted.
constexpr ColumnRules defaultNow()
{
    ColumnRules s;
    s.defaultKind = DefaultKind::CurrentTime;
    return s;
}
/// A foreign key to the `id` of another table, without an ON DELETE action.
constexpr ColumnRules references(const char *table)
{
    ColumnRules s;
    s.referencedTable = table;
    return s;
}
/// A text of 1 to max UTF-16 code units, checked before every write (never in SQL).
constexpr ColumnRules lengthUpTo(int max)
{
    ColumnRules s;
    s.maxLength = max;
    return s;
}

/// One column of one table, as the catalogue declares it.
struct ColumnDef
{
    /// The name of the field in records, JSON and write-check reports (camelCase).
    const char *field;
    /// The SQL column name (snake_case).
    const char *name;
    ColumnKind kind;
    bool nullable;
    ColumnRules rules;

    constexpr bool hasDefault() const { return rules.defaultKind != DefaultKind::None; }
    /// An insert must give it: it admits no null and has no default.
    constexpr bool required() const { return !nullable && !hasDefault(); }
    constexpr bool hasLengthBound() const { return rules.maxLength > 0; }
};

/// The C++ type of a field, one alias per kind and nullability, as the catalogue writes them.
namespace col {
using Text = QString;
using TextN = std::optional<QString>;
using Int = qint64;
using IntN = std::optional<qint64>;
using Real = double;
using RealN = std::optional<double>;
using Bool = bool;
using Time = QDateTime;
using TimeN = std::optional<QDateTime>;
} // namespace col

/// The column kind and nullability of a field type.
template <typename T> struct FieldTraits;
template <ColumnKind K, bool Nullable = false> struct FieldTraitsOf
{
    static constexpr ColumnKind kind = K;
    static constexpr bool nullable = Nullable;
};
template <> struct FieldTraits<QString> : FieldTraitsOf<ColumnKind::Text>
{
};
template <> struct FieldTraits<qint64> : FieldTraitsOf<ColumnKind::Integer>
{
};
template <> struct FieldTraits<double> : FieldTraitsOf<ColumnKind::Real>
{
};
template <> struct FieldTraits<bool> : FieldTraitsOf<ColumnKind::Boolean>
{
};
template <> struct FieldTraits<QDateTime> : FieldTraitsOf<ColumnKind::DateTime>
{
};
template <typename T>
struct FieldTraits<std::optional<T>> : FieldTraitsOf<FieldTraits<T>::kind, true>
{
};

constexpr bool defaultFitsKind(ColumnKind kind, DefaultKind d)
{
    switch (d) {
    case DefaultKind::None:
        return true;
    case DefaultKind::Text:
        return kind == ColumnKind::Text;
    case DefaultKind::Integer:
        return kind == ColumnKind::Integer;
    case DefaultKind::Real:
        return kind == ColumnKind::Real;
    case DefaultKind::Boolean:
        return kind == ColumnKind::Boolean;
    case DefaultKind::CurrentTime:
        return kind == ColumnKind::DateTime;
    }
    return false;
}

/// The catalogue's consistency rules for one column: the required marker agrees with
/// nullability and default, a default fits the kind, references and length bounds sit on
/// texts, and a length-bounded column has no default.
template <typename T> constexpr bool columnIsConsistent(bool markedRequired, ColumnRules s)
{
    constexpr ColumnKind kind = FieldTraits<T>::kind;
    const bool required = !FieldTraits<T>::nullable && s.defaultKind == DefaultKind::None;
    if (markedRequired != required || !defaultFitsKind(kind, s.defaultKind))
        return false;
    if (s.referencedTable && kind != ColumnKind::Text)
        return false;
    if (s.maxLength > 0 && (kind != ColumnKind::Text || s.defaultKind != DefaultKind::None))
        return false;
    return true;
}

} // namespace kp::db
