/*
 * Turns backend rows into position values and derives the texts shown about them. Rows of the
 * latest positions pass through MemberPosition::fromRow, and a single unreadable row fails the
 * whole answer; the trail reads coordinates itself and passes over rows without them. The age,
 * live and movement answers depend on the caller's `now`, so one reading of the clock can serve
 * them together. The service keeps no positions between calls, just its client and clock.
 */
#include "features/field/member_location_service.h"

#include "backend_client/backend_client.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kp {

// Types are checked strictly: a latitude sent as the text "41.0" gives none, as does a missing
// key. Speed and battery are optional, and a null or non-numeric value there leaves them unset
// without rejecting the row.
std::optional<MemberPosition> MemberPosition::fromRow(const QJsonObject &row)
{
    const QJsonValue user = row.value(QStringLiteral("user_id"));
    const QJsonValue lat = row.value(QStringLiteral("latitude"));
    const QJsonValue lng = row.value(QStringLiteral("longitude"));
    const QDateTime at = QDateTime::fromString(
        row.value(QStringLiteral("recorded_at")).toString(), Qt::ISODateWithMs);
    if (!user.isString() || !lat.isDouble() || !lng.isDouble() || !at.isValid())
        return std::nullopt;
    MemberPosition p;
    p.userId = user.toString();
    p.latitude = lat.toDouble();
    p.longitude = lng.toDouble();
    p.recordedAt = at.toLocalTime();
    const QJsonValue speed = row.value(QStringLiteral("speed_kmh"));
    if (speed.isDouble())
        p.speedKmh = speed.toDouble();
    const QJsonValue battery = row.value(QStringLiteral("battery_pct"));
    // Cuts the fraction off rather than rounding, so 87.9 becomes 87.
    if (battery.isDouble())
        p.batteryPct = int(std::trunc(battery.toDouble()));
    return p;
}

qint64 MemberPosition::ageSeconds(const QDateTime &now) const
{
    return recordedAt.secsTo(now);
}

// Integer division drops the started minute: 299 s gives 4 and is live, 300 s gives 5 and is not.
// A record stamped in the future has a negative age and so counts as live.
bool MemberPosition::isLive(const QDateTime &now) const
{
    return ageSeconds(now) / 60 < 5;
}

// Each unit is cut down, not rounded: 59 s is still "az önce", 3599 s is 59 minutes, and 90 000 s
// is 1500 minutes, then 25 hours, shown as 1 day. Future records also fall under the first case.
QString MemberPosition::timeAgoText(const QDateTime &now) const
{
    const qint64 s = ageSeconds(now);
    if (s < 60)
        return translate(QStringLiteral("az önce"));
    const qint64 m = s / 60;
    if (m < 60)
        return translate(QStringLiteral("{0} dk önce"), { m });
    const qint64 h = m / 60;
    if (h >= 24)
        return translate(QStringLiteral("{0} gün önce"), { h / 24 });
    return translate(QStringLiteral("{0} sa önce"), { h });
}

QString MemberPosition::movementText(const QDateTime &now) const
{
    if (!isLive(now))
        return translate(QStringLiteral("Bağlantı yok"));
    // An unknown speed counts as 0, so a live member without one reads as standing still.
    const double speed = speedKmh.value_or(0);
    if (speed < 5)
        return translate(QStringLiteral("Duruyor"));
    return translate(QStringLiteral("Yolda · {0} km/s"), { qRound64(speed) });
}

MemberLocationService::MemberLocationService(BackendClient *client, Clock &clock)
    : m_client(client)
    , m_clock(clock)
{ }

MemberLocationService &MemberLocationService::instance()
{
    static MemberLocationService service;
    return service;
}

// The process-wide client is looked up at the call, not at construction; a client passed in must
// outlive the service.
BackendClient &MemberLocationService::client() const
{
    return m_client ? *m_client : BackendClient::instance();
}

QCoro::Task<Result<QList<MemberPosition>>> MemberLocationService::latestPositions(
    QString businessId)
{
    QCoro::Task<Result<QJsonValue>> calling = client().rpc(
        QStringLiteral("saha_son_konumlar"), { { QStringLiteral("p_business_id"), businessId } });
    const Result<QJsonValue> rows = co_await calling;
    QList<MemberPosition> list;
    QString error = rows.isFailure() ? rows.failure().message() : QString();
    if (rows.isSuccess()) {
        for (const QJsonValue &v : rows.value().toArray()) {
            const auto p = MemberPosition::fromRow(v.toObject());
            if (!p) {
                // Stops at the first bad row; the positions already listed are dropped, since a
                // non-empty error returns the failure below.
                error = QStringLiteral("unreadable position row");
                break;
            }
            list.append(*p);
        }
    }
    if (!error.isEmpty()) {
        logError(QStringLiteral("❌ Son konumlar okunamadı: ") + error);
        co_return Failure(RemoteFailure(
            translate(QStringLiteral("Konumlar alınamadı. İnternet bağlantınızı kontrol edin.")),
            std::nullopt, error));
    }
    // Stable, so members with the same recorded time keep the order in which the backend sent
    // them.
    std::stable_sort(
        list.begin(), list.end(), [](const MemberPosition &a, const MemberPosition &b) {
            return a.recordedAt > b.recordedAt;
        });
    co_return Success(list);
}

QCoro::Task<QList<GeoPoint>> MemberLocationService::trail(QString businessId, QString userId)
{
    // The backend answers at most a thousand rows a read: the trail is read in pages, each
    // strictly older than the last (time, id) pair of the one before, so that points sharing a
    // time across a page boundary are neither skipped nor read twice.
    constexpr int trailPoints = 1500;
    constexpr int pageRows = 1000;
    // The day starts at local midnight but the filter is sent in UTC: at UTC+3 the lower bound is
    // 21:00 of the previous UTC day.
    const QDateTime midnight = m_clock.now().toLocalTime().date().startOfDay();
    QList<GeoPoint> points;
    std::optional<QPair<QJsonValue, QJsonValue>> last;
    while (points.size() < trailPoints) {
        RestRequest request;
        request.table = QStringLiteral("member_locations");
        request.columns = QStringLiteral("id,latitude,longitude,recorded_at");
        request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId },
            { QStringLiteral("user_id"), QStringLiteral("eq"), userId },
            { QStringLiteral("recorded_at"), QStringLiteral("gte"),
                midnight.toUTC().toString(Qt::ISODateWithMs) } };
        // The second branch handles ties: rows with the same time as the last one are still taken
        // when their id is lower. This matches the descending order by time, then id; changing
        // either order without the filter would lose or repeat rows.
        if (last)
            request.filters << restAnyOf({ { QStringLiteral("recorded_at"), QStringLiteral("lt"),
                                               last->first },
                restAllOf({ { QStringLiteral("recorded_at"), QStringLiteral("eq"), last->first },
                    { QStringLiteral("id"), QStringLiteral("lt"), last->second } }) });
        request.orderBy = QStringLiteral("recorded_at");
        request.thenOrderBy = QStringLiteral("id");
        request.ascending = false;
        // Asks for no more than is still missing: 1000 rows first, then 500 once 1000 points are
        // held.
        const int wanted = int(qMin<qsizetype>(pageRows, trailPoints - points.size()));
        request.limit = wanted;
        QCoro::Task<Result<QJsonValue>> reading = client().rest(std::move(request));
        const Result<QJsonValue> rows = co_await reading;
        if (rows.isFailure()) {
            logError(QStringLiteral("❌ Konum izi okunamadı: ") + rows.failure().message());
            // A failure on a later page still returns the points of the pages before it.
            co_return points;
        }
        const QJsonArray page = rows.value().toArray();
        for (const QJsonValue &v : page) {
            const QJsonObject row = v.toObject();
            if (row.value(QStringLiteral("latitude")).isDouble()
                && row.value(QStringLiteral("longitude")).isDouble())
                points.append({ row.value(QStringLiteral("latitude")).toDouble(),
                    row.value(QStringLiteral("longitude")).toDouble() });
        }
        // A page shorter than asked for is the last one. Leaving here also covers the empty page,
        // for which `last()` below would have no element.
        if (page.size() < wanted)
            break;
        // The cursor comes from the last row itself, even if that row gave no point, so paging
        // still moves on.
        const QJsonObject oldest = page.last().toObject();
        last = qMakePair(
            oldest.value(QStringLiteral("recorded_at")), oldest.value(QStringLiteral("id")));
    }
    co_return points;
}

} // namespace kp
