#include "core/number_format.h"

#include "core/translation_service.h"

#include <QLocale>

#include <cmath>

namespace kp {

namespace {

// What every formatter shows for a value that is not a finite number (a failed sum, a
// corrupt row): a dash, never "nan", "inf" or "(₺nan)".
const QString kNotANumber = QStringLiteral("—");

bool turkish()
{
    return TranslationService::instance().currentLanguage() == QLatin1String("tr");
}

struct CurrencyForm
{
    QLocale locale;
    QString symbol;
};

// The three formatters of Turkish mode, made once: money is drawn in every list row.
const CurrencyForm &turkishModeForm(const QString &code)
{
    static const CurrencyForm lira { QLocale(QStringLiteral("tr_TR")), QStringLiteral("₺") };
    static const CurrencyForm dollar { QLocale(QStringLiteral("en_US")), QStringLiteral("$") };
    static const CurrencyForm euro { QLocale(QStringLiteral("de_DE")), QStringLiteral("€") };
    if (code == QLatin1String("USD"))
        return dollar;
    if (code == QLatin1String("EUR"))
        return euro;
    return lira;
}

QString englishSymbol(const QString &code)
{
    if (code == QLatin1String("TRY"))
        return QStringLiteral("₺");
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    return code;
}

// Qt writes a negative currency amount in the locale's accounting form "(₺1,00)"; a shop
// reads a leading minus. The sign is added only when the printed amount is not zero, so a
// tiny negative rounding rest never shows as "-₺0,00".
QString withSign(double amount, const QLocale &locale, const QString &symbol)
{
    const QString printed = locale.toCurrencyString(std::fabs(amount), symbol, 2);
    return fixedDecimals(amount, 2).startsWith(QLatin1Char('-')) ? QStringLiteral("-") + printed
                                                                 : printed;
}

QString trimFraction(QString text)
{
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString decimalSeparator()
{
    return turkish() ? QStringLiteral(",") : QStringLiteral(".");
}

QString groupingSeparator()
{
    return turkish() ? QStringLiteral(".") : QStringLiteral(",");
}

QString fixedDecimals(double x, int decimals)
{
    // QString::number rounds the exact binary value; an exact tie goes away from zero. A value
    // that rounds to zero is written without a sign.
    if (!std::isfinite(x))
        return kNotANumber;
    QString text = QString::number(x, 'f', decimals);
    if (text.startsWith(QLatin1Char('-'))
        && text.count(QLatin1Char('0')) == text.size() - 1 - (decimals > 0 ? 1 : 0))
        text.remove(0, 1);
    return text;
}

QString formatMoney(double amount, const QString &currency)
{
    if (!std::isfinite(amount))
        return kNotANumber;
    const QString code = currency.toUpper();
    if (turkish()) {
        const CurrencyForm &form = turkishModeForm(code);
        return withSign(amount, form.locale, form.symbol);
    }
    return withSign(amount, QLocale(QStringLiteral("en_US")), englishSymbol(code));
}

QString formatNumber(double x)
{
    if (!std::isfinite(x))
        return kNotANumber;
    if (x == std::round(x))
        return fixedDecimals(x, 0);
    return fixedDecimals(x, 2);
}

QString formatQuantity(double x)
{
    if (!std::isfinite(x))
        return kNotANumber;
    QString text = x == std::round(x) ? fixedDecimals(x, 0) : trimFraction(fixedDecimals(x, 3));
    if (turkish())
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString formatAmountPlain(double amount)
{
    if (amount == 0)
        return QString();
    if (!std::isfinite(amount))
        return kNotANumber;
    const QString fixed = fixedDecimals(std::fabs(amount), 2);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString hundredths = fixed.mid(point + 1);
    QString text = groupThousands(fixed.left(point));
    if (amount < 0 && fixed != QLatin1String("0.00"))
        text.prepend(QLatin1Char('-'));
    if (hundredths != QLatin1String("00"))
        text += decimalSeparator() + hundredths;
    return text;
}

QString groupThousands(const QString &digits)
{
    if (digits.size() < 4)
        return digits;
    const QString separator = groupingSeparator();
    const qsizetype head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    QString out = digits.left(head);
    for (qsizetype i = head; i < digits.size(); i += 3)
        out += separator + digits.mid(i, 3);
    return out;
}

QString countText(const QString &key, qint64 count)
{
    if (count == 1) {
        const QString single = key + QStringLiteral(" [1]");
        const QString text = translate(single, { count });
        if (!text.endsWith(QStringLiteral(" [1]")))
            return text;
    }
    return translate(key, { count });
}

std::optional<double> readQuantityText(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty() || t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    for (QChar c : t)
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.'))
            return std::nullopt;
    if (t == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const double value = (QStringLiteral("0") + t).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace kp
