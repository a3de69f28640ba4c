#pragma once

// The time ranges a report covers, in local time. A period ends at the moment of the load; a
// custom range runs from the first second of its first day to the last second of its last day.
//
//   const ReportRange r = periodRange(ReportPeriod::monthly, clock.now().toLocalTime());
//   const TrendDays days = trendDays(r.start, r.end);   // at most the last 30 days

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>

namespace kp {

/// The report periods in the order the period bar shows them.
enum class ReportPeriod { daily, weekly, monthly, yearly };

/// A period as a route argument ("/reports" opens on it); a gadget, so it travels through QML
/// as itself rather than as a bare number.
struct ReportPeriodArgument
{
    Q_GADGET
public:
    ReportPeriod period = ReportPeriod::weekly;
    bool operator==(const ReportPeriodArgument &) const = default;
};

/// The four periods in their order.
const QVector<ReportPeriod> &reportPeriods();
/// The Turkish label key: "Günlük", "Haftalık", "Aylık", "Yıllık".
QString reportPeriodLabel(ReportPeriod period);
/// "ReportPeriod." followed by the member name.
QString reportPeriodText(ReportPeriod period);

struct ReportRange
{
    QDateTime start;
    QDateTime end;
};

/// The period's range ending at now: daily from local midnight; weekly from exactly 7 × 24
/// hours before; monthly and yearly from local midnight of the same day number one month or
/// one year back, rolling over past the end of a short month (a load on 31 March starts on 3
/// March in a common year, on 2 March in a leap year).
ReportRange periodRange(ReportPeriod period, const QDateTime &now);

/// From 00:00:00 of the first day to 23:59:59 of the last day, local time.
ReportRange customRange(const QDate &first, const QDate &last);

/// The days a sales trend charts: one bucket per calendar day, at most 30.
struct TrendDays
{
    QDate first;
    int count = 1;
};

/// Whole days in end − start (truncated) plus one, at most 30: a range longer than 30 days
/// charts the 30 days up to its end.
TrendDays trendDays(const QDateTime &start, const QDateTime &end);

} // namespace kp
