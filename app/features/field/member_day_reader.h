#pragma once

// One field member's day as the owner follows it, from the local ledger (other members' rows
// arrive through the sync): today's stops and how many of them this member visited, what the
// member collected from customers and how much credit the member wrote.
//
//   MemberDay day = co_await MemberDayReader().loadMemberDay(businessId, today, memberId);
//
// The collection is the member's live, not cancelled payment sales ("payment") of that local
// day: payments are written as sales, so a sum over the `payments` table would stay at 0. A
// part that cannot be read counts as zero or as no stops.

#include "database/database_handle.h"
#include "features/field/route_stop.h"

#include <QDate>
#include <QVector>

#include <memory>

#include <qcoro/qcorotask.h>

namespace kp {

class RouteRepository;

struct MemberDay
{
    QVector<RouteStop> stops;
    /// Stops whose visit this member recorded.
    int visitedCount = 0;
    double collected = 0;
    double debtWritten = 0;
};

class MemberDayReader
{
public:
    explicit MemberDayReader(
        db::DatabaseHandle database = {}, std::shared_ptr<RouteRepository> routes = nullptr);

    QCoro::Task<MemberDay> loadMemberDay(QString businessId, QDate date, QString memberId);
    const db::DatabaseHandle &database() const { return m_database; }
    /// The member's live, not cancelled payment sales of [start, end).
    QCoro::Task<double> collectedBy(
        QDateTime start, QDateTime end, QString businessId, QString memberId);
    /// The member's live credits written in [start, end).
    QCoro::Task<double> debtWrittenBy(
        QDateTime start, QDateTime end, QString businessId, QString memberId);

private:
    QCoro::Task<double> sum(QString sql, QVariantList args, QString what);

    db::DatabaseHandle m_database;
    std::shared_ptr<RouteRepository> m_routes;
};

} // namespace kp
