/*
 * Holds the display rules of the report charts: short money labels, grid spacing, label thinning
 * and colours. They are free functions without changing state, so the result follows from the
 * arguments and, for labels, the current language and separator.
 */
#include "features/reports/report_chart_rules.h"

#include "core/number_format.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

QString currencySign(const QString &currency)
{
    const QString code = currency.toUpper();
    if (code.isEmpty() || code == QLatin1String("TRY"))
        return QStringLiteral("₺");
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    return code;
}

QString compactMoneyLabel(double value, const QString &currency)
{
    struct Scale
    {
        double size;
        const char *suffix;
    };
    // Turkish shortens a thousand to "B" (bin), a million to "Mn", a billion to "Mr".
    static const Scale scales[] = { { 1e9, "{0}Mr" }, { 1e6, "{0}Mn" }, { 1e3, "{0}B" } };
    // The size picks the scale while the signed value is divided, so negative amounts are
    // shortened too; the scales must run from largest to smallest because the first match wins.
    const double size = std::abs(value);
    for (const Scale &s : scales)
        if (size >= s.size) {
            // 2000 becomes "2.0" and then "2"; the ".0" has to go before the dot is replaced by
            // the local separator.
            QString number = fixedDecimals(value / s.size, 1);
            if (number.endsWith(QLatin1String(".0")))
                number.chop(2);
            number.replace(QLatin1Char('.'), decimalSeparator());
            return currencySign(currency) + translate(QString::fromLatin1(s.suffix), { number });
        }
    // Below a thousand the whole amount in the same short form, so one axis reads one way.
    return currencySign(currency) + fixedDecimals(std::round(value), 0);
}

double trendGridInterval(double max)
{
    // A maximum of 10 gives 3, so four steps reach 12 and cover it; without a positive maximum the
    // fixed 1000 avoids an interval of zero.
    return max > 0 ? std::ceil(max / 4) : 1000;
}

int trendLabelStep(int points)
{
    if (points <= 7)
        return 1;
    return points <= 14 ? 2 : 5;
}

namespace reportColors {
QColor sales()
{
    return QColor(0x10, 0xB9, 0x81);
}
QColor payments()
{
    return QColor(0x13, 0x7F, 0xEC);
}
QColor receivables()
{
    return QColor(0xF5, 0x9E, 0x0B);
}
QColor expenses()
{
    return QColor(0xEF, 0x44, 0x44);
}
QColor category(int index)
{
    static const QRgb palette[]
        = { 0x137FEC, 0x7C3AED, 0x10B981, 0xF59E0B, 0xEF4444, 0x9C27B0, 0x009688, 0xFF9800 };
    // The remainder of a negative index is negative in C++, so 8 is added and reduced again: -1
    // gives 7, and 8 wraps to 0.
    return QColor::fromRgb(palette[((index % 8) + 8) % 8]);
}
} // namespace reportColors

} // namespace kp
