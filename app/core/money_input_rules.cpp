#include "core/money_input_rules.h"

#include "core/money.h"
#include "core/number_format.h"

#include <cmath>

namespace kp {

namespace {

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

/// Splits the unsigned text into whole and fraction digits; false when it cannot be an amount.
bool splitAmount(const QString &text, QString &whole, QString &fraction)
{
    const qsizetype commas = text.count(u',');
    const qsizetype dots = text.count(u'.');
    if (commas == 0 && dots == 0) {
        whole = text;
        return true;
    }
    QChar decimal;
    if (commas > 0 && dots > 0) {
        decimal = text.lastIndexOf(u',') > text.lastIndexOf(u'.') ? u',' : u'.';
        if (text.count(decimal) > 1)
            return false;
    } else {
        const QChar mark = commas > 0 ? u',' : u'.';
        if (text.count(mark) > 1) {
            whole = QString(text).remove(mark);
            return true;
        }
        const qsizetype at = text.indexOf(mark);
        const bool groupingShape = at > 0 && text.size() - at - 1 == 3;
        if (groupingShape && QString(mark) == groupingSeparator()) {
            whole = QString(text).remove(mark);
            return true;
        }
        decimal = mark;
    }
    const qsizetype at = text.lastIndexOf(decimal);
    const QChar grouping = decimal == u',' ? u'.' : u',';
    whole = text.left(at).remove(grouping);
    fraction = text.mid(at + 1);
    return true;
}

} // namespace

std::optional<double> readMoneyInput(const QString &text)
{
    QString t = text;
    t.remove(u'₺');
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t = t.trimmed();
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t.remove(0, 1);
    }
    QString whole, fraction;
    if (t.isEmpty() || !splitAmount(t, whole, fraction))
        return std::nullopt;
    if (!allDigits(whole) || !allDigits(fraction) || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    bool ok = false;
    const double value = (QStringLiteral("0") + whole + u'.' + fraction + u'0').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

QString moneyFieldText(double amount)
{
    QString text = fixedDecimals(roundToKurus(amount), 2);
    return text.replace(u'.', decimalSeparator());
}

qint64 toCents(double amount)
{
    return std::llround(roundToKurus(amount) * 100.0);
}

QString currencySuffix(const QString &currency)
{
    return currency == QLatin1String("TRY") || currency.isEmpty() ? QStringLiteral("₺") : currency;
}

} // namespace kp
