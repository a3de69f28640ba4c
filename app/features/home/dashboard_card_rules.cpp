/*
 * Turns ledger types, amounts, shares, counts and task kind names into the translated texts,
 * glyphs and colour roles of the dashboard. The rules are free functions without state of their
 * own, and the DashboardCards methods at the end hand their arguments on to them or to the shared
 * formatters. Texts are put together on each call in the app's current language, so a caller that
 * keeps one has to ask again after a language switch. Type and kind names are compared exactly,
 * case included, and an unknown one falls through to a general answer.
 */
#include "features/home/dashboard_card_rules.h"

#include "core/number_format.h"
#include "core/percent_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/home/dashboard_tasks.h"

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
    // The tone below depends on the type alone, which lets amountTone ask with amount 0 and an
    // empty currency.
    const QString money = formatMoney(amount, currency);
    if (saleType == QLatin1String("credit"))
        return { money, CardTone::Accent };
    return { QStringLiteral("+") + money, CardTone::Positive };
}

CardTone::Tone debtorShareTone(double share)
{
    // Both limits are exclusive and the higher one is tested first: 0.31 is Danger, exactly 0.30
    // is Warning, and exactly 0.15 is still Accent.
    if (share > 0.30)
        return CardTone::Danger;
    if (share > 0.15)
        return CardTone::Warning;
    return CardTone::Accent;
}

QString debtorShareText(double share)
{
    // The share is a fraction of 1, so 0.31 is passed on as 31.
    return formatPercent(share * 100);
}

int notificationBadge(int lowStockCount, int debtorCount)
{
    // Counts the kinds of notice, not the items: 12 low products and 3 debtors give 2, and 0 and 3
    // give 1.
    return (lowStockCount >= 1 ? 1 : 0) + (debtorCount >= 1 ? 1 : 0);
}

QString notificationTooltip(int lowStockCount, int debtorCount)
{
    if (notificationBadge(lowStockCount, debtorCount) == 0)
        return translate(QStringLiteral("Henüz yeni bildiriminiz yok."));
    // One of the two counts can still be 0 here, as a single kind is enough for a badge.
    return translate(
        QStringLiteral("{0} düşük stok, {1} borçlu müşteri"), { lowStockCount, debtorCount });
}

QString checklistProgressText(int doneSteps, int allSteps)
{
    return translate(QStringLiteral("{0} / {1} tamamlandı"), { doneSteps, allSteps });
}

namespace {

// Finds the kind for a bare name such as "kritikStok" by putting the "PanelGorevTipi." prefix
// back, which the controller cuts off for its task rows. A kind missing from this list is treated
// as unknown by both taskTone and taskGlyph.
std::optional<PanelGorevTipi> taskKindNamed(const QString &name)
{
    for (PanelGorevTipi kind : { PanelGorevTipi::senkronCakismasi,
             PanelGorevTipi::vadesiGecenTahsilat, PanelGorevTipi::bekleyenSiparis,
             PanelGorevTipi::kritikStok, PanelGorevTipi::kasaTeslimiOnayi })
        if (toString(kind) == QStringLiteral("PanelGorevTipi.") + name)
            return kind;
    return std::nullopt;
}

} // namespace

CardTone::Tone taskTone(const QString &kindName)
{
    const auto kind = taskKindNamed(kindName);
    // Relies on the declaration order of PanelGorevTipi: kinds declared before bekleyenSiparis are
    // amber, so moving an enumerator can change its colour.
    return kind && int(*kind) < int(PanelGorevTipi::bekleyenSiparis) ? CardTone::Warning
                                                                     : CardTone::Accent;
}

QString taskGlyph(const QString &kindName)
{
    // An unknown name is given the glyph of senkronCakismasi, so the return after the switch is
    // reached only by a value that has no case.
    switch (taskKindNamed(kindName).value_or(PanelGorevTipi::senkronCakismasi)) {
    case PanelGorevTipi::senkronCakismasi:
        return QStringLiteral("↻");
    case PanelGorevTipi::vadesiGecenTahsilat:
        return QStringLiteral("⚠");
    case PanelGorevTipi::bekleyenSiparis:
        return QStringLiteral("↗");
    case PanelGorevTipi::kritikStok:
        return QStringLiteral("▼");
    case PanelGorevTipi::kasaTeslimiOnayi:
        return QStringLiteral("₺");
    }
    return QStringLiteral("•");
}

QString saleDateText(const QDateTime &saleDate)
{
    const QLocale locale(TranslationService::instance().currentLanguage() == QLatin1String("tr")
            ? QStringLiteral("tr_TR")
            : QStringLiteral("en_US"));
    return locale.toString(saleDate.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString DashboardCards::typeLabel(const QString &saleType, const QString &) const
{
    return transactionTypeLabel(saleType);
}

QString DashboardCards::amountText(
    const QString &saleType, double amount, const QString &currency, const QString &) const
{
    return saleAmountLook(saleType, amount, currency).text;
}

QString DashboardCards::saleLine(
    const QDateTime &saleDate, const QString &saleType, const QString &) const
{
    return saleDateText(saleDate) + QStringLiteral(" • ") + transactionTypeLabel(saleType);
}

QString DashboardCards::money(double amount, const QString &currency, const QString &) const
{
    return formatMoney(amount, currency);
}

QString DashboardCards::shareText(double share, const QString &) const
{
    return debtorShareText(share);
}

QString DashboardCards::customerLabel(const QString &name, const QString &) const
{
    // Trimming serves the test alone: a name of blanks gets the label, while " Ali" is returned
    // with its space.
    return name.trimmed().isEmpty() ? translate(QStringLiteral("Bilinmeyen Müşteri")) : name;
}

QString DashboardCards::progressText(int doneSteps, int allSteps, const QString &) const
{
    return checklistProgressText(doneSteps, allSteps);
}

QString DashboardCards::initial(const QString &name) const
{
    return initialOf(name);
}

} // namespace kp
