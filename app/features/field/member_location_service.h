#pragma once

// The field team's positions on the backend (`member_locations`, read back through
// `saha_son_konumlar`), never in the local ledger: the latest position of every member the
// viewer may see, and one member's trail of today. The row rules decide who sees whom: staff
// see only their own, owners and admins everyone's.
//
//   Result<QList<MemberPosition>> team = co_await
//   MemberLocationService::instance().latestPositions(b); QList<GeoPoint> trail = co_await
//   service.trail(b, memberId);   // newest first, ≤ 1500

#include "core/clock.h"
#include "core/result.h"
#include "features/field/geo_point.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class BackendClient;

/// One member's latest position as the backend reported it.
struct MemberPosition
{
    QString userId;
    double latitude = 0;
    double longitude = 0;
    /// Local time of the record.
    QDateTime recordedAt;
    std::optional<double> speedKmh;
    std::optional<int> batteryPct;

    /// The row read: user_id a text, latitude and longitude numbers, recorded_at an instant;
    /// none when any of that fails.
    static std::optional<MemberPosition> fromRow(const QJsonObject &row);
    GeoPoint point() const { return { latitude, longitude }; }
    /// Seconds since the record (negative for a record stamped in the future).
    qint64 ageSeconds(const QDateTime &now) const;
    /// Less than 5 whole minutes old.
    bool isLive(const QDateTime &now) const;
    /// "az önce", "{0} dk önce", "{0} sa önce" or "{0} gün önce".
    QString timeAgoText(const QDateTime &now) const;
    /// "Bağlantı yok" when not live, else "Duruyor" below 5 km/h, else "Yolda · {0} km/s".
    QString movementText(const QDateTime &now) const;
};

class MemberLocationService
{
public:
    explicit MemberLocationService(BackendClient *client = nullptr, Clock &clock = Clock::system());
    static MemberLocationService &instance();

    /// Every member's latest position the viewer may see, newest first; "Konumlar alınamadı.
    /// İnternet bağlantınızı kontrol edin." when the backend cannot be read (logged).
    QCoro::Task<Result<QList<MemberPosition>>> latestPositions(QString businessId);
    /// The member's positions since local midnight, newest first, at most 1500; empty when
    /// they cannot be read (logged).
    QCoro::Task<QList<GeoPoint>> trail(QString businessId, QString userId);

private:
    BackendClient &client() const;

    BackendClient *m_client;
    Clock &m_clock;
};

} // namespace kp
