/*
 * Formats date ranges in the app's language and computes the bounds of a local day.
 */
#include "core/date_helpers.h"

#include "core/translation_service.h"

#include <QLocale>

namespace kp {

QString formatDateRange(const std::optional<QDate> &start, const std::optional<QDate> &end)
{
    if (!start || !end)
        return QString();
    const bool turkish = TranslationService::instance().currentLanguage() == QLatin1String("tr");
    const QLocale locale(turkish ? QStringLiteral("tr_TR") : QStringLiteral("en_US"));
    const QString pattern = QStringLiteral("d MMM yyyy");
    return locale.toString(*start, pattern) + QStringLiteral(" – ")
        + locale.toString(*end, pattern);
}

DayRange dayRange(const std::optional<QDateTime> &t)
{
    // Converting first matters near midnight: 22:30 UTC on 5 January is 01:30 on the 6th at UTC+3,
    // so the range starts at midnight of the 6th.
    const QDateTime moment = t ? t->toLocalTime() : QDateTime::currentDateTime();
    return { QDateTime(moment.date(), QTime(0, 0), Qt::LocalTime), moment };
}

QDateTime endOfDay(const QDate &date)
{
    return QDateTime(date, QTime(23, 59, 59, 999), Qt::LocalTime);
}

} // namespace kp
