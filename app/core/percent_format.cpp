/*
 * Builds percentage text by rounding first, then applying the language's decimal mark and sign
 * position.
 */
#include "core/percent_format.h"

#include "core/number_format.h"
#include "core/translation_service.h"

namespace kp {

QString formatPercent(double percent)
{
    QString number = fixedDecimals(percent, 1);
    // 12.04 becomes "12.0", then "12"; this must run before the "." is replaced.
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    number.replace(QLatin1Char('.'), decimalSeparator());
    // Turkish puts the sign before the number.
    if (TranslationService::instance().currentLanguage() == QLatin1String("tr"))
        return QStringLiteral("%") + number;
    return number + QStringLiteral("%");
}

} // namespace kp
