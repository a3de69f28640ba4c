/*
 * Converts field values between their C++ types and their text, bound and stored forms, and hashes
 * them. On the way to the database, toBinding turns booleans into 0 or 1 and date-times into Unix
 * seconds. On the way back, readField handles null first, then picks a convertStored overload by
 * field type; a false result there becomes a RowReadError through throwUnreadableValue.
 */
#include "database/rows/field_values.h"

#include "database/record_errors.h"

#include <QHashFunctions>

#include <charconv>
#include <cmath>

namespace kp::db {

QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Ample for both forms, since fixed notation is limited to magnitudes below 1e21; the to_chars
    // error code is therefore not checked.
    char buf[400];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the exponent branch although it is below 1e-6, so it prints as "0.0".
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString formatTimestamp(const QDateTime &value)
{
    const QString text = value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value.timeSpec() == Qt::UTC ? text + QLatin1Char('Z') : text;
}

qint64 unixSeconds(const QDateTime &value)
{
    // For example, -1500 ms gives -1, not -2.
    return value.toMSecsSinceEpoch() / 1000; // C++ division truncates toward zero
}

QDateTime fromUnixSeconds(qint64 seconds)
{
    // A UTC time written and read back keeps its second but comes back as local, so fieldEquals no
    // longer matches it with the original.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
}

QVariant toBinding(ColumnKind kind, const QVariant &value)
{
    if (isSqlNull(value))
        return {};
    switch (kind) {
    case ColumnKind::Boolean:
        return qint64(value.toBool() ? 1 : 0);
    case ColumnKind::DateTime:
        if (value.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // An invalid date-time is bound as NULL.
            return dt.isValid() ? QVariant(unixSeconds(dt)) : QVariant();
        }
        // A value that is not a QDateTime, such as a count of seconds, is bound unchanged.
        return value;
    case ColumnKind::Text:
    case ColumnKind::Integer:
    case ColumnKind::Real:
        break;
    }
    return value;
}

size_t fieldHash(const QString &v)
{
    return qHash(v);
}

size_t fieldHash(qint64 v)
{
    return qHash(v);
}

size_t fieldHash(double v)
{
    return qHash(v == 0.0 ? 0.0 : v); // 0.0 and -0.0 are equal, so they hash alike
}

size_t fieldHash(bool v)
{
    return v ? 1 : 2;
}

size_t fieldHash(const QDateTime &v)
{
    // The zone kind is left out: the same instant in UTC and local time hashes alike though
    // fieldEquals tells them apart, which costs only a collision.
    return qHash(v.toMSecsSinceEpoch());
}

namespace {
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool;
}
} // namespace

bool convertStored(const QVariant &stored, QString &out)
{
    out = stored.toString();
    return true;
}

bool convertStored(const QVariant &stored, qint64 &out)
{
    if (isInteger(stored)) {
        out = stored.toLongLong();
        return true;
    }
    if (stored.metaType().id() == QMetaType::Double) {
        const double d = stored.toDouble();
        if (!std::isfinite(d))
            return false;
        out = qint64(std::trunc(d));
        return true;
    }
    bool ok = false;
    // Surrounding spaces are accepted, so " 42 " reads as 42, while "4.5" or an empty text fails.
    out = stored.toString().trimmed().toLongLong(&ok);
    return ok;
}

bool convertStored(const QVariant &stored, double &out)
{
    if (isNumber(stored)) {
        out = stored.toDouble();
        return true;
    }
    bool ok = false;
    out = stored.toString().trimmed().toDouble(&ok);
    return ok;
}

bool convertStored(const QVariant &stored, bool &out)
{
    // Reals are tested before the integer conversion, which would truncate 0.5 to 0 and read it as
    // false.
    if (stored.metaType().id() == QMetaType::Double) {
        out = stored.toDouble() != 0.0;
        return true;
    }
    qint64 n = 0;
    if (!convertStored(stored, n))
        return false;
    out = n != 0;
    return true;
}

bool convertStored(const QVariant &stored, QDateTime &out)
{
    // A text in a date-time column is unreadable on purpose: only Unix seconds are stored there.
    if (!isNumber(stored))
        return false;
    qint64 seconds = 0;
    if (!convertStored(stored, seconds))
        return false;
    out = fromUnixSeconds(seconds);
    return true;
}

void throwMissingValue(const char *table, const ColumnDef &column)
{
    throw RowReadError(QStringLiteral("%1.%2 holds no value, but it cannot be null")
                           .arg(QLatin1String(table), QLatin1String(column.name)));
}

void throwUnreadableValue(const char *table, const ColumnDef &column, const QVariant &stored)
{
    // Only the first 40 characters are quoted, so a long stored text cannot swell the message.
    throw RowReadError(
        QStringLiteral("%1.%2 holds \"%3\", which is not a value of its kind")
            .arg(QLatin1String(table), QLatin1String(column.name), stored.toString().left(40)));
}

} // namespace kp::db
