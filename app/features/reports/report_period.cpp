/*
 * Turns a report period or a pair of dates into a start and an end in local time, and such a range
 * into the days a trend charts. Periods end at the given moment, while custom ranges cover whole
 * days. The functions keep no state, so a caller passes in the current time and hands the
 * resulting range on to trendDays.
 */
#include "features/reports/report_period.h"

#include <QVector>

#include <algorithm>

namespace kp {

namespace {

/// Local midnight of day `day` counted from the first of the month: day numbers past the
/// month's end run into the next month, as a calendar's own arithmetic does.
QDateTime midnightOfRolledDate(int year, int month, int day)
{
    const QDate first(year, month, 1);
    return QDateTime(first.addDays(day - 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace

const QVector<ReportPeriod> &reportPeriods()
{
    static const QVector<ReportPeriod> all { ReportPeriod::daily, ReportPeriod::weekly,
        ReportPeriod::monthly, ReportPeriod::yearly };
    return all;
}

QString reportPeriodLabel(ReportPeriod period)
{
    switch (period) {
    case ReportPeriod::daily:
        return QStringLiteral("Günlük");
    case ReportPeriod::weekly:
        return QStringLiteral("Haftalık");
    case ReportPeriod::monthly:
        return QStringLiteral("Aylık");
    case ReportPeriod::yearly:
        return QStringLiteral("Yıllık");
    }
    return {};
}

QString reportPeriodText(ReportPeriod period)
{
    // Indexed by the enum's value, so the names must stay in the enum's order.
    static const char *names[] = { "daily", "weekly", "monthly", "yearly" };
    return QStringLiteral("ReportPeriod.") + QLatin1String(names[int(period)]);
}

ReportRange periodRange(ReportPeriod period, const QDateTime &now)
{
    const QDate today = now.date();
    switch (period) {
    case ReportPeriod::daily:
        return { QDateTime(today, QTime(0, 0), Qt::LocalTime), now };
    case ReportPeriod::weekly:
        return { now.addSecs(-7 * 24 * 3600), now };
    case ReportPeriod::monthly: {
        // Steps back from the first of the month because addMonths on 31 May would clamp to 30
        // April; counting day 31 from 1 April gives 1 May instead.
        const QDate monthBack = QDate(today.year(), today.month(), 1).addMonths(-1);
        return { midnightOfRolledDate(monthBack.year(), monthBack.month(), today.day()), now };
    }
    case ReportPeriod::yearly:
        return { midnightOfRolledDate(today.year() - 1, today.month(), today.day()), now };
    }
    return { now, now };
}

ReportRange customRange(const QDate &first, const QDate &last)
{
    return { QDateTime(first, QTime(0, 0), Qt::LocalTime),
        QDateTime(last, QTime(23, 59, 59), Qt::LocalTime) };
}

TrendDays trendDays(const QDateTime &start, const QDateTime &end)
{
    const qint64 days = std::max<qint64>(0, start.secsTo(end) / (24 * 3600));
    // A custom range of 1 to 31 March holds 30 whole days and a remainder, which would need 31
    // buckets, so the chart takes 2 to 31 March.
    if (days + 1 <= 30)
        return { start.date(), int(days + 1) };
    return { end.date().addDays(-29), 30 };
}

} // namespace kp
