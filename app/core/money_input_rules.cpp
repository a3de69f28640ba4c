#include "core/money_input_rules.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <algorithm>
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

bool isMark(QChar c)
{
    return c == u',' || c == u'.';
}

/// The whole part's digits when it is plain digits or grouped by the language's grouping mark
/// in threes ("1.250.000" in Turkish); none for any other shape.
std::optional<QString> wholeDigits(const QString &whole)
{
    if (allDigits(whole))
        return whole;
    const QString grouping = groupingSeparator();
    const QStringList groups = whole.split(grouping);
    // A grouped amount never starts with a zero: "0,004" is a mistyped kuruş, not four lira.
    if (groups.first().isEmpty() || groups.first().size() > 3 || !allDigits(groups.first())
        || groups.first().front() == u'0')
        return std::nullopt;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups.at(i).size() != 3 || !allDigits(groups.at(i)))
            return std::nullopt;
    return groups.join(QString());
}

} // namespace

MoneyReading readMoneyText(const QString &text)
{
    QString t = text;
    t.remove(u'₺');
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t = t.trimmed();
    if (t.isEmpty())
        return {};
    const MoneyReading refused { MoneyReading::Kind::Refused, 0 };
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t.remove(0, 1);
    }
    // The decimal mark: the last mark when one or two digits (or none yet) follow it and it is
    // not the language's grouping mark standing before a full group of three.
    QString whole = t;
    QString fraction;
    const qsizetype last = std::max(t.lastIndexOf(u','), t.lastIndexOf(u'.'));
    if (last >= 0 && t.size() - last - 1 <= 2) {
        whole = t.left(last);
        fraction = t.mid(last + 1);
        // "5,,5" and "1.234.5": a mark cannot be both a group's and the decimal one.
        if (whole.contains(t.at(last)) || (!whole.isEmpty() && isMark(whole.back())))
            return refused;
    }
    if (!allDigits(fraction) || (whole.isEmpty() && fraction.isEmpty()))
        return refused;
    const std::optional<QString> digits
        = whole.isEmpty() ? std::optional<QString>(QString()) : wholeDigits(whole);
    if (!digits)
        return refused;
    bool ok = false;
    const double value = (QStringLiteral("0") + *digits + u'.' + fraction + u'0').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return refused;
    return { MoneyReading::Kind::Amount, negative ? -value : value };
}

std::optional<double> readMoneyInput(const QString &text)
{
    const MoneyReading reading = readMoneyText(text);
    if (reading.kind != MoneyReading::Kind::Amount)
        return std::nullopt;
    return reading.value;
}

QString moneyInputError(const QString &text)
{
    if (readMoneyText(text).kind != MoneyReading::Kind::Refused)
        return {};
    return translate(QStringLiteral("Tutar okunamadı: 1.250 ya da 12,50 gibi yazın"));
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
