#include "sync/waiting_rows.h"

namespace kp::sync {

QVector<QJsonObject> waitingServerRows(
    db::SqliteConnection &, const QString &, const QString &, const PushOptions &)
{
    return {};
}

std::optional<QJsonObject> currentServerRow(
    db::SqliteConnection &, const QString &, const QString &, const PushOptions &)
{
    return std::nullopt;
}

} // namespace kp::sync
