#pragma once

// An in-memory backend whose "saha_son_konumlar" answers the positions a test sets (the latest
// one of each member), or fails like an unreachable server; every other call is the REST fake's.
// While `holdPositions` is set each answer (the positions as they were when asked) waits until
// the test releases it, so answers can be made to arrive in any order. No meta-object, so any
// test folder may use it.

#include "features/business/fake_rest_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorosignal.h>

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
        const QJsonArray answer = positions;
        const bool fail = failPositions;
        if (holdPositions) {
            held.push_back(std::make_unique<QTimer>());
            QTimer *gate = held.back().get();
            gate->setSingleShot(true);
            co_await qCoro(gate, &QTimer::timeout);
        }
        if (fail)
            co_return Failure(RemoteFailure(
                QStringLiteral("SocketException: network unreachable"), QStringLiteral("rpc")));
        co_return Success(QJsonValue(answer));
    }

    /// Lets the held answer of the n-th held call (from 0) arrive.
    void release(std::size_t n) { held.at(n)->start(0); }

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
    bool holdPositions = false;
    std::vector<std::unique_ptr<QTimer>> held;
    QList<std::pair<QString, QJsonObject>> rpcCalls;
};

} // namespace kp::test
