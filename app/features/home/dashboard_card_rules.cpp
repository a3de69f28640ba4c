#include "features/home/dashboard_card_rules.h"

#include "core/number_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"

#include <QLocale>

#include <cmath>

namespace kp {

QString transactionTypeLabel(const QString &saleType)
{
    if (saleType == QLatin1String("credit"))
        return translate(QStringLiteral("Veresiye"));
    if (saleType == QLatin1String("payment"))
        return translate(QStringLiteral("Tahsilat"));
    if (saleType == QLatin1String("cash"))
        return translate(QStringLiteral("Nakit"));
    if (saleType == QLatin1String("card"))
        return translate(QStringLiteral("Kart"));
    if (saleType == QLatin1String("sale"))
        return translate(QStringLiteral("Satış"));
    return translate(QStringLiteral("İşlem"));
}

QString saleTypeGlyph(const QString &saleType)
{
    if (saleType == QLatin1String("credit"))
        return QStringLiteral("⇡");
    if (saleType == QLatin1String("payment"))
        return QStringLiteral("⇣");
    return QStringLiteral("▤");
}

SaleAmountLook saleAmountLook(const QString &saleType, double amount, const QString &currency)
{
    const QString money = formatMoney(amount, currency);
    if (saleType == QLatin1String("credit"))
        return { money, CardTone::Accent };
    return { QStringLiteral("+") + money, CardTone::Positive };
}

double debtorShare(double balance, double totalReceivable)
{
    if (!(totalReceivable > 0) || !std::isfinite(balance))
        return 0;
    return balance / totalReceivable;
}

CardTone::Tone debtorShareTone(double share)
{
    if (share > 0.30)
        return CardTone::Danger;
    if (share > 0.15)
        return CardTone::Warning;
    return CardTone::Accent;
}

QString debtorShareText(double share)
{
    QString number = fixedDecimals(share * 100, 1);
    number.replace(QLatin1Char('.'), decimalSeparator());
    return number + QStringLiteral("%");
}

int notificationBadge(int lowStockCount, int debtorCount)
{
    return (lowStockCount >= 1 ? 1 : 0) + (debtorCount >= 1 ? 1 : 0);
}

QString notificationTooltip(int lowStockCount, int debtorCount)
{
    if (notificationBadge(lowStockCount, debtorCount) == 0)
        return translate(QStringLiteral("Henüz yeni bildiriminiz yok."));
    return translate(
        QStringLiteral("{0} düşük stok, {1} borçlu müşteri"), { lowStockCount, debtorCount });
}

QString checklistProgressText(int doneSteps, int allSteps)
{
    return translate(QStringLiteral("{0} / {1} tamamlandı"), { doneSteps, allSteps });
}

QString saleDateText(const QDateTime &saleDate)
{
    const QLocale locale(TranslationService::instance().currentLanguage() == QLatin1String("tr")
            ? QStringLiteral("tr_TR")
            : QStringLiteral("en_US"));
    return locale.toString(saleDate.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString DashboardCards::saleLine(const QDateTime &saleDate, const QString &saleType) const
{
    return saleDateText(saleDate) + QStringLiteral(" • ") + transactionTypeLabel(saleType);
}

QString DashboardCards::money(double amount, const QString &currency) const
{
    return formatMoney(amount, currency);
}

QString DashboardCards::initial(const QString &name) const
{
    return initialOf(name);
}

} // namespace kp
