/*
 * Turns server rows and local copies into comparable ranks and decides from them which version of
 * a row stands. Times read from a server row's JSON are in microseconds, while a local time
 * arrives in whole seconds and is scaled up before the two meet in one tuple comparison.
 */
#include "sync/edit_order.h"

#include <tuple>

namespace kp::sync {

namespace {

std::optional<ServerMicros> timeOf(const QJsonObject &row, const QString &key)
{
    const QJsonValue v = row.value(key);
    return v.isString() ? parseServerMicros(v.toString()) : std::nullopt;
}

} // namespace

bool isLaterEdit(const EditRank &a, const EditRank &b)
{
    // An unknown base sorts before every known one, as '-infinity' does on the server; ids are
    // lower-case hex, so code-unit order is the server's byte order.
    const auto key = [](const EditRank &r) {
        // The has_value flag stands before the value, so a known base of 0 still ranks after an
        // unknown one.
        return std::tuple(r.editedAt, r.base.has_value(), r.base.value_or(0), r.deviceId);
    };
    return key(a) > key(b);
}

EditRank rankOfServerRow(const QJsonObject &serverRow)
{
    EditRank rank;
    rank.editedAt = timeOf(serverRow, QStringLiteral("updated_at")).value_or(0);
    rank.base = timeOf(serverRow, kBaseVersionKey);
    const QJsonValue device = serverRow.value(kDeviceIdKey);
    if (device.isString())
        rank.deviceId = device.toString();
    return rank;
}

bool serverVersionReplaces(const LocalVersion &local, ServerMicros stamp, const EditRank &server)
{
    const ServerMicros localTime = local.updatedAtSeconds * kMicrosPerSecond;
    if (!local.waiting)
        return local.version ? stamp > *local.version : server.editedAt > localTime;
    // A stamp equal to the base is the version the edit began from, so the waiting edit stands
    // whatever its clock time says.
    if (local.base && stamp <= *local.base)
        return false;
    return isLaterEdit(server, EditRank { localTime, local.base, local.deviceId });
}

std::optional<ServerMicros> serverStampOf(const QJsonObject &serverRow)
{
    if (const auto stamp = timeOf(serverRow, QStringLiteral("server_updated_at")))
        return stamp;
    return timeOf(serverRow, QStringLiteral("updated_at"));
}

QString thisDeviceId(db::SqliteConnection &c)
{
    return c.scalar(QStringLiteral("SELECT id FROM sync_device LIMIT 1")).toString();
}

} // namespace kp::sync
