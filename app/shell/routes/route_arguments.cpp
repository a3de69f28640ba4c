/*
 * Reads route arguments by their exact variant type and keeps a process-wide register of type ids
 * and kind names. The readers build on each other, textEntry() on mapEntry() and textArgument(),
 * and report a mismatch as an absent value or false. A type must go through
 * registerRouteArgumentKind() before routeArgumentKind() can name it.
 */
#include "shell/routes/route_arguments.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QVariantMap>

namespace kp {

namespace {
// Guards kinds(); both functions that touch the map hold it for the whole access.
QMutex kindsMutex;
QHash<int, QString> &kinds()
{
    static QHash<int, QString> map;
    return map;
}

bool isMap(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QVariantMap>();
}
} // namespace

std::optional<QString> textArgument(const QVariant &argument)
{
    // An empty text still counts as present, since only the type is tested.
    if (argument.metaType() == QMetaType::fromType<QString>())
        return argument.toString();
    return std::nullopt;
}

QVariant mapEntry(const QVariant &argument, const QString &key)
{
    if (!isMap(argument))
        return {};
    return argument.toMap().value(key);
}

std::optional<QString> textEntry(const QVariant &argument, const QString &key)
{
    return textArgument(mapEntry(argument, key));
}

bool isTrue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

std::optional<double> realValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Integers beyond 2^53 in size may lose their last digits here.
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> dateTimeValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        return value;
    return std::nullopt;
}

void registerRouteArgumentKind(QMetaType type, const QString &kind)
{
    QMutexLocker lock(&kindsMutex);
    // Registering a type again replaces its kind.
    kinds().insert(type.id(), kind);
}

QString routeArgumentKind(const QVariant &value)
{
    if (!value.isValid())
        return {};
    QMutexLocker lock(&kindsMutex);
    return kinds().value(value.metaType().id());
}

} // namespace kp
