#include "features/business/business_catalog.h"

#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"
#include "core/translation_service.h"

namespace kp {

BusinessCatalog::BusinessCatalog(QObject *parent) : QObject(parent) { }

QVariantList BusinessCatalog::sectors() const
{
    QVariantList list;
    for (const SectorDefaults &row : sectorTable())
        list.append(QVariantMap{{u"key"_qs, row.key}, {u"label"_qs, translate(row.label)}});
    return list;
}

QVariantList BusinessCatalog::currencies() const
{
    QVariantList list;
    for (const CurrencyOption &option : currencyOptions())
        list.append(QVariantMap{{u"code"_qs, option.code}, {u"label"_qs, translate(option.label)}});
    return list;
}

QVariantList BusinessCatalog::modes() const
{
    QVariantList list;
    for (const BusinessMode mode : {BusinessMode::retail, BusinessMode::wholesale}) {
        QStringList features;
        for (const QString &line : businessModeFeatureLines(mode))
            features << translate(line);
        list.append(QVariantMap{{u"key"_qs, businessModeKey(mode)},
                                {u"title"_qs, translate(businessModeTitle(mode))},
                                {u"shortLabel"_qs, translate(businessModeShortLabel(mode))},
                                {u"description"_qs, translate(businessModeDescription(mode))},
                                {u"features"_qs, features}});
    }
    return list;
}

QVariantList BusinessCatalog::setupChoices() const
{
    QVariantList list;
    for (const BusinessSetupChoice choice : {BusinessSetupChoice::retail, BusinessSetupChoice::wholesale}) {
        list.append(QVariantMap{{u"key"_qs, businessModeKey(modeOf(choice))},
                                {u"title"_qs, translate(setupChoiceTitle(choice))},
                                {u"subtitle"_qs, translate(setupChoiceSubtitle(choice))}});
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
