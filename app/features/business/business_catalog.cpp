#include "features/business/business_catalog.h"

#include "core/translation_service.h"
#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"

namespace kp {

BusinessCatalog::BusinessCatalog(QObject *parent)
    : QObject(parent)
{ }

QVariantList BusinessCatalog::sectors() const
{
    QVariantList list;
    for (const SectorDefaults &row : sectorTable())
        list.append(QVariantMap { { QStringLiteral("key"), row.key },
            { QStringLiteral("label"), translate(row.label) } });
    return list;
}

QVariantList BusinessCatalog::currencies() const
{
    QVariantList list;
    for (const CurrencyOption &option : currencyOptions())
        list.append(QVariantMap { { QStringLiteral("code"), option.code },
            { QStringLiteral("label"), translate(option.label) } });
    return list;
}

QVariantList BusinessCatalog::modes() const
{
    QVariantList list;
    for (const BusinessMode mode : { BusinessMode::retail, BusinessMode::wholesale }) {
        QStringList features;
        for (const QString &line : businessModeFeatureLines(mode))
            features << translate(line);
        list.append(QVariantMap { { QStringLiteral("key"), businessModeKey(mode) },
            { QStringLiteral("title"), translate(businessModeTitle(mode)) },
            { QStringLiteral("shortLabel"), translate(businessModeShortLabel(mode)) },
            { QStringLiteral("description"), translate(businessModeDescription(mode)) },
            { QStringLiteral("features"), features } });
    }
    return list;
}

QVariantList BusinessCatalog::setupChoices() const
{
    QVariantList list;
    for (const BusinessSetupChoice choice :
        { BusinessSetupChoice::retail, BusinessSetupChoice::wholesale }) {
        list.append(QVariantMap { { QStringLiteral("key"), businessModeKey(modeOf(choice)) },
            { QStringLiteral("title"), translate(setupChoiceTitle(choice)) },
            { QStringLiteral("subtitle"), translate(setupChoiceSubtitle(choice)) } });
    }
    return list;
}

QString BusinessCatalog::validateBusinessName(const QString &name) const
{
    const auto message = kp::validateBusinessName(name);
    return message ? translate(*message) : QString();
}

QString BusinessCatalog::validatePromptedName(const QString &name) const
{
    const auto message = validatePromptedBusinessName(name);
    return message ? translate(*message) : QString();
}

QString BusinessCatalog::sectorKeyOf(const QString &businessType) const
{
    return sectorKeyOrOther(businessType);
}

} // namespace kp
