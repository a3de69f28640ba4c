#pragma once

// What each field type means in each form a record takes: its text form, its JSON value, its
// bound SQL value, how it is read back from a stored value, equality and hash. One overload per
// field type; std::optional adds "no value" to any of them.
//
//   kind       text form                   JSON                     stored as
//   text       the characters              string                   TEXT
//   integer    decimal                     integer                  INTEGER
//   real       shortest digits, "150.0"    real (stays 150.0)       REAL
//   boolean    true / false                true / false             INTEGER 0 or 1
//   date-time  2024-05-01 09:30:00.000     ms since the epoch       INTEGER Unix seconds

#include "database/column_def.h"
#include "database/rows/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace kp::db {

/// A real as its shortest round-trip digits, keeping ".0" on whole numbers (0.0, 150.0, 18.5);
/// exponent form below 1e-6 and from 1e21 on; "NaN", "Infinity", "-Infinity".
QString formatReal(double value);
/// "yyyy-MM-dd HH:mm:ss.zzz", followed by "Z" for a UTC time.
QString formatTimestamp(const QDateTime &value);
/// Whole seconds since the epoch: the milliseconds divided by 1000, truncated toward zero.
qint64 unixSeconds(const QDateTime &value);
/// The stored seconds as a local time (the sub-second part is gone).
QDateTime fromUnixSeconds(qint64 seconds);
/// The form in which a value of the kind is bound to a statement: booleans as 1 or 0,
/// date-times as Unix seconds, null as NULL; texts, integers and reals as they are.
QVariant toBinding(ColumnKind kind, const QVariant &value);
/// True for a value that stands for SQL NULL.
inline bool isSqlNull(const QVariant &v)
{
    return !v.isValid();
}

inline QString fieldText(const QString &v)
{
    return v;
}
inline QString fieldText(qint64 v)
{
    return QString::number(v);
}
inline QString fieldText(double v)
{
    return formatReal(v);
}
inline QString fieldText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString fieldText(const QDateTime &v)
{
    return formatTimestamp(v);
}
template <typename T> QString fieldText(const std::optional<T> &v)
{
    return v ? fieldText(*v) : QStringLiteral("null");
}

inline JsonValue jsonValue(const QString &v)
{
    return v;
}
inline JsonValue jsonValue(qint64 v)
{
    return v;
}
inline JsonValue jsonValue(double v)
{
    return v;
}
inline JsonValue jsonValue(bool v)
{
    return v;
}
inline JsonValue jsonValue(const QDateTime &v)
{
    return qint64(v.toMSecsSinceEpoch());
}
template <typename T> JsonValue jsonValue(const std::optional<T> &v)
{
    return v ? jsonValue(*v) : JsonValue();
}

inline QVariant fieldVariant(const QString &v)
{
    return v;
}
inline QVariant fieldVariant(qint64 v)
{
    return v;
}
inline QVariant fieldVariant(double v)
{
    return v;
}
inline QVariant fieldVariant(bool v)
{
    return v;
}
/// An invalid date-time stands for no value, so a write of it is refused instead of storing
/// a made-up time.
inline QVariant fieldVariant(const QDateTime &v)
{
    return v.isValid() ? QVariant(v) : QVariant();
}
template <typename T> QVariant fieldVariant(const std::optional<T> &v)
{
    return v ? fieldVariant(*v) : QVariant();
}

inline bool fieldEquals(const QString &a, const QString &b)
{
    return a == b;
}
inline bool fieldEquals(qint64 a, qint64 b)
{
    return a == b;
}
/// Numeric equality: 0.0 equals -0.0 and a NaN equals nothing.
inline bool fieldEquals(double a, double b)
{
    return a == b;
}
inline bool fieldEquals(bool a, bool b)
{
    return a == b;
}
/// The same instant and the same zone kind (local or UTC).
inline bool fieldEquals(const QDateTime &a, const QDateTime &b)
{
    return a == b && a.timeSpec() == b.timeSpec();
}
template <typename T> bool fieldEquals(const std::optional<T> &a, const std::optional<T> &b)
{
    return a.has_value() == b.has_value() && (!a || fieldEquals(*a, *b));
}

size_t fieldHash(const QString &v);
size_t fieldHash(qint64 v);
size_t fieldHash(double v);
size_t fieldHash(bool v);
size_t fieldHash(const QDateTime &v);
template <typename T> size_t fieldHash(const std::optional<T> &v)
{
    return v ? fieldHash(*v) : size_t(0x6e756c6c);
}

/// Mixes one more hash into a running hash.
inline size_t hashCombine(size_t seed, size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

/// Converts a stored value to the field type; false when the value cannot be read as it.
bool convertStored(const QVariant &stored, QString &out);
bool convertStored(const QVariant &stored, qint64 &out);
bool convertStored(const QVariant &stored, double &out);
bool convertStored(const QVariant &stored, bool &out);
bool convertStored(const QVariant &stored, QDateTime &out);

[[noreturn]] void throwMissingValue(const char *table, const ColumnDef &column);
[[noreturn]] void throwUnreadableValue(
    const char *table, const ColumnDef &column, const QVariant &stored);

/// Reads a stored value into a field; a null in a field that admits none, or a value that is
/// not of the column's kind, throws RowReadError.
template <typename T>
void readField(T &out, const QVariant &stored, const ColumnDef &column, const char *table)
{
    if (isSqlNull(stored))
        throwMissingValue(table, column);
    if (!convertStored(stored, out))
        throwUnreadableValue(table, column, stored);
}

template <typename T>
void readField(
    std::optional<T> &out, const QVariant &stored, const ColumnDef &column, const char *table)
{
    if (isSqlNull(stored)) {
        out.reset();
        return;
    }
    T value {};
    if (!convertStored(stored, value))
        throwUnreadableValue(table, column, stored);
    out = std::move(value);
}

} // namespace kp::db
