#include "sync/server_row_format.h"

namespace kp::sync {

QString toServerTime(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

QString toServerLocalTime(const QDateTime &instant)
{
    return instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> readServerTime(const QVariant &)
{
    return std::nullopt;
}

std::optional<QDateTime> readServerTime(const QJsonValue &)
{
    return std::nullopt;
}

const QStringList &serverKeys(const QString &)
{
    static const QStringList none;
    return none;
}

QJsonObject pushRow(const QString &, const db::ColumnValues &, const PushOptions &)
{
    return {};
}

QByteArray pushRowJson(const QString &, const db::ColumnValues &, const PushOptions &)
{
    return {};
}

QVariant localValueFromServer(const db::ColumnDef &, const QJsonValue &, bool *ok)
{
    if (ok)
        *ok = false;
    return {};
}

std::optional<QString> matchRowById(const QJsonObject &)
{
    return std::nullopt;
}

} // namespace kp::sync
