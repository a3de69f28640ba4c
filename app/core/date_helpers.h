#pragma once

// Date ranges as screens show and query them, in local time.

#include <QDate>
#include <QDateTime>

#include <optional>

namespace kp {

/// From local midnight of a day up to a moment of that day.
struct DayRange
{
    QDateTime start;
    QDateTime end;
};

/// "5 Oca 2025 – 12 Şub 2025" in Turkish ("d MMM yyyy" of "tr_TR", else "en_US"); the empty
/// text when a bound is missing.
QString formatDateRange(const std::optional<QDate> &start, const std::optional<QDate> &end);

/// Local midnight of t's day up to t itself; t is now (local) when absent.
DayRange dayRange(const std::optional<QDateTime> &t = std::nullopt);

/// The same calendar day at 23:59:59.999 local time.
QDateTime endOfDay(const QDate &date);

} // namespace kp
