#include "features/products/product_format.h"

#include "features/products/product_text.h"
#include "shared/translation_service.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace kp {

namespace {

QLocale viewLocale()
{
    return TranslationService::instance().currentLanguage() == QLatin1String("tr")
        ? QLocale(QLocale::Turkish, QLocale::Turkey)
        : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString currencySymbol(const QString &currency)
{
    static const QHash<QString, QString> symbols = { { QStringLiteral("TRY"), QStringLiteral("₺") },
        { QStringLiteral("USD"), QStringLiteral("$") },
        { QStringLiteral("EUR"), QStringLiteral("€") },
        { QStringLiteral("GBP"), QStringLiteral("£") } };
    return symbols.value(currency, QStringLiteral("₺"));
}

} // namespace

ProductFormat::ProductFormat(QObject *parent)
    : QObject(parent)
{ }

QString ProductFormat::money(double amount, const QString &currency) const
{
    return moneyText(amount, currency);
}

QString ProductFormat::quantity(double value) const
{
    return quantityText(value);
}

QString ProductFormat::unitLabel(const QString &unit) const
{
    return translate(unit).toUpper();
}

QString ProductFormat::categoryNameError(const QString &name) const
{
    return kp::categoryNameError(name).value_or(QString());
}

QString ProductFormat::moneyText(double amount, const QString &currency)
{
    const QLocale locale = viewLocale();
    const QString number = locale.toString(std::abs(amount), 'f', 2);
    return (amount < 0 ? QStringLiteral("-") : QString()) + currencySymbol(currency) + number;
}

QString ProductFormat::quantityText(double value)
{
    QLocale locale = viewLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (value == std::trunc(value))
        return locale.toString(qint64(value));
    QString text = locale.toString(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(locale.decimalPoint()))
        text.chop(locale.decimalPoint().size());
    return text;
}

} // namespace kp
