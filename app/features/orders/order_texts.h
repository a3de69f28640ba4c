#pragma once

// The quantity and day texts that the order screens, the share text, the shipping list and
// the field screens write the same way.

#include "core/result.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kp {

/// A whole number without decimals (5), any other value in its shortest form with "." (2.5),
/// whatever the language.
QString formatOrderQuantity(double quantity);
/// As formatOrderQuantity, but with "," as decimal sign when the language is Turkish.
QString formatShareQuantity(double quantity);
/// The translated weekday, ", ", the day, ".", the two-digit month, ".", the year:
/// "Salı, 5.03.2024".
QString formatWeekdayDate(const QDate &date);
/// The translated weekday, ", ", the day and the two-digit month: "Cuma, 7.03".
QString formatWeekdayDayMonth(const QDate &date);
/// The day of a stored local time (stored times are read back in local time).
QDate localDay(const QDateTime &time);
/// "d.M.yyyy" with plain numbers (5.3.2025).
QString formatPlainDate(const QDate &date);
/// The failure's message for a snack bar, or the translated fallback when it has none.
QString failureMessage(const AppException &failure, const QString &fallbackKey);
/// The switch of the e-Arşiv entry points; off in this program.
bool isEInvoiceEnabled();

} // namespace kp
