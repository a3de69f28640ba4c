/*
 * Collects one member's stops, payments and credits of a local day into a single value.
 * loadMemberDay turns the date into a half-open time range, reads the stops through the repository
 * and then awaits the two sums in turn, each run as a database job by sum. A failed read does not
 * stop the ones after it.
 */
#include "features/field/member_day_reader.h"

#include "core/log.h"
#include "features/field/route_repository.h"

namespace kp {

MemberDayReader::MemberDayReader(
    db::DatabaseHandle database, std::shared_ptr<RouteRepository> routes)
    : m_database(std::move(database))
    , m_routes(routes ? std::move(routes) : RouteRepository::instance())
{ }

// The arguments are taken by value because the coroutine can outlive the caller's temporaries
// while it waits. `what` is the log text put before the failure's message.
QCoro::Task<double> MemberDayReader::sum(QString sql, QVariantList args, QString what)
{
    auto task = m_database.job(
        [sql, args](db::SqliteConnection &c) { return c.scalar(sql, args).toDouble(); });
    const Result<double> total = co_await task;
    if (total.isFailure()) {
        logLine(what + total.failure().message());
        co_return 0.0;
    }
    co_return total.value();
}

QCoro::Task<double> MemberDayReader::collectedBy(
    QDateTime start, QDateTime end, QString businessId, QString memberId)
{
    // SUM over no rows is NULL, which COALESCE turns into 0. The values are bound by position, so
    // their order must follow the question marks.
    QCoro::Task<double> summing = sum(
        QStringLiteral("SELECT COALESCE(SUM(total_amount), 0) FROM sales WHERE business_id = ? "
                       "AND user_id = ? AND sale_type = 'payment' AND deleted_at IS NULL AND "
                       "status <> 'cancelled' AND sale_date >= ? AND sale_date < ?"),
        { businessId, memberId, start.toSecsSinceEpoch(), end.toSecsSinceEpoch() },
        QStringLiteral("Personel tahsilatı okunamadı: "));
    co_return co_await summing;
}

QCoro::Task<double> MemberDayReader::debtWrittenBy(
    QDateTime start, QDateTime end, QString businessId, QString memberId)
{
    // Credits are placed in the day by created_at, whereas the payments above go by sale_date.
    QCoro::Task<double> summing = sum(
        QStringLiteral("SELECT COALESCE(SUM(total_amount), 0) FROM credits WHERE business_id = ? "
                       "AND user_id = ? AND deleted_at IS NULL AND created_at >= ? AND "
                       "created_at < ?"),
        { businessId, memberId, start.toSecsSinceEpoch(), end.toSecsSinceEpoch() },
        QStringLiteral("Personel borç kaydı okunamadı: "));
    co_return co_await summing;
}

QCoro::Task<MemberDay> MemberDayReader::loadMemberDay(
    QString businessId, QDate date, QString memberId)
{
    const QDateTime start = date.startOfDay();
    // The next day's start is asked for instead of adding 24 hours, since a day with a clock
    // change lasts 23 or 25.
    const QDateTime end = date.addDays(1).startOfDay();
    MemberDay day;
    std::shared_ptr<RouteRepository> routes = m_routes;
    QCoro::Task<Result<QVector<RouteStop>>> reading
        = routes->routeStops(businessId, date, memberId);
    const Result<QVector<RouteStop>> stops = co_await reading;
    if (stops.isSuccess())
        day.stops = stops.value();
    // A stop visited by a colleague has a visit but does not count here: of three visited stops,
    // one by someone else, the count is 2.
    for (const RouteStop &s : day.stops)
        if (s.visit && s.visit->userId == memberId)
            ++day.visitedCount;
    QCoro::Task<double> collecting = collectedBy(start, end, businessId, memberId);
    day.collected = co_await collecting;
    QCoro::Task<double> writing = debtWrittenBy(start, end, businessId, memberId);
    day.debtWritten = co_await writing;
    co_return day;
}

} // namespace kp
