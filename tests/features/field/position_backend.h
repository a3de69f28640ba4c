#pragma once

// An in-memory backend whose "saha_son_konumlar" answers the positions a test sets (the latest
// one of each member), or fails like an unreachable server; every other call is the REST fake's.
// No meta-object, so any test folder may use it.

#include "features/business/fake_rest_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace kp::test {

class PositionBackend : public FakeRestBackend
{
public:
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject args) override
    {
        rpcCalls.append({ name, args });
        if (name != QStringLiteral("saha_son_konumlar"))
            co_return Failure(
                RemoteFailure(QStringLiteral("no procedure ") + name, QStringLiteral("rpc")));
        if (failPositions)
            co_return Failure(RemoteFailure(
                QStringLiteral("SocketException: network unreachable"), QStringLiteral("rpc")));
        co_return Success(QJsonValue(positions));
    }

    /// The member's latest position, recorded at `at`; speed and battery only when given.
    void addPosition(const QString &userId, const QDateTime &at, double lat, double lng,
        std::optional<double> speedKmh = std::nullopt, std::optional<int> batteryPct = std::nullopt)
    {
        QJsonObject row { { "user_id", userId }, { "latitude", lat }, { "longitude", lng },
            { "recorded_at", at.toUTC().toString(Qt::ISODateWithMs) }, { "accuracy_m", 12.0 } };
        row.insert(QStringLiteral("speed_kmh"), speedKmh ? QJsonValue(*speedKmh) : QJsonValue());
        row.insert(
            QStringLiteral("battery_pct"), batteryPct ? QJsonValue(*batteryPct) : QJsonValue());
        positions.append(row);
    }

    /// A pending cash handover of the member in the business.
    void addPendingHandover(
        const QString &id, const QString &userId, const QString &business = QStringLiteral("b1"))
    {
        tables[QStringLiteral("cash_handovers")].append(QJsonObject { { "id", id },
            { "business_id", business }, { "user_id", userId }, { "amount", 100.0 },
            { "confirmed_at", QJsonValue() }, { "rejected_at", QJsonValue() } });
    }

    QJsonArray positions;
    bool failPositions = false;
    QList<std::pair<QString, QJsonObject>> rpcCalls;
};

} // namespace kp::test
