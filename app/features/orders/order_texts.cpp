/*
 * Formats quantities and dates for the order texts and picks the message shown for a failure. Both
 * quantity formatters start from the same shortest number; only the share variant adapts the
 * decimal mark to the language.
 */
#include "features/orders/order_texts.h"

#include "core/translation_service.h"

#include <cmath>

namespace kp {

namespace {

QString shortestNumber(double quantity)
{
    // Whole numbers print without exponent or decimals: 5.0 gives "5", 2.5 falls through to "2.5".
    // The limit keeps the cast within qint64.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

QString weekdayName(const QDate &date)
{
    static const char *const names[]
        = { "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar" };
    // Qt counts Monday as 1 and Sunday as 7, hence the minus one. The date must be valid, since an
    // invalid one has day 0.
    return translate(QString::fromUtf8(names[date.dayOfWeek() - 1]));
}

} // namespace

QString formatOrderQuantity(double quantity)
{
    return shortestNumber(quantity);
}

QString formatShareQuantity(double quantity)
{
    QString text = shortestNumber(quantity);
    if (TranslationService::instance().currentLanguage() == QLatin1String("tr"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString formatWeekdayDate(const QDate &date)
{
    // Only the month is padded: 5 March 2024 ends in "5.03.2024".
    return weekdayName(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char('.')
        + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('.')
        + QString::number(date.year());
}

QString formatWeekdayDayMonth(const QDate &date)
{
    return weekdayName(date) + QStringLiteral(", ") + QString::number(date.day()) + QLatin1Char('.')
        + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
}

QDate localDay(const QDateTime &time)
{
    return time.toLocalTime().date();
}

QString formatPlainDate(const QDate &date)
{
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString failureMessage(const AppException &failure, const QString &fallbackKey)
{
    // The failure's own message wins and is shown untranslated here; the fallback key is
    // translated.
    return failure.message().isEmpty() ? translate(fallbackKey) : failure.message();
}

bool isEInvoiceEnabled()
{
    return false;
}

} // namespace kp
