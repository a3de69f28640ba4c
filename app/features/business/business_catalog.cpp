#include "features/business/business_catalog.h"

#include "core/translation_service.h"
#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"

namespace kp {

BusinessCatalog::BusinessCatalog(QObject *parent)
    : QObject(parent)
{ }

namespace {

BusinessOptionListModel *listOf(QVector<BusinessOption> rows)
{
    auto *model = new BusinessOptionListModel;
    model->setRows(std::move(rows));
    return model;
}

} // namespace

QVector<BusinessOption> BusinessCatalog::sectorOptions()
{
    QVector<BusinessOption> list;
    for (const SectorDefaults &row : sectorTable())
        list.append({ row.key, translate(row.label), {}, {}, {} });
    return list;
}

QVector<BusinessOption> BusinessCatalog::currencyOptions()
{
    QVector<BusinessOption> list;
    for (const CurrencyOption &option : kp::currencyOptions())
        list.append({ option.code, translate(option.label), {}, {}, {} });
    return list;
}

QVector<BusinessOption> BusinessCatalog::modeOptions()
{
    QVector<BusinessOption> list;
    for (const BusinessMode mode : { BusinessMode::retail, BusinessMode::wholesale }) {
        QStringList features;
        for (const QString &line : businessModeFeatureLines(mode))
            features << translate(line);
        list.append({ businessModeKey(mode), translate(businessModeTitle(mode)),
            translate(businessModeDescription(mode)), translate(businessModeShortLabel(mode)),
            features });
    }
    return list;
}

QVector<BusinessOption> BusinessCatalog::setupChoiceOptions()
{
    QVector<BusinessOption> list;
    for (const BusinessSetupChoice choice :
        { BusinessSetupChoice::retail, BusinessSetupChoice::wholesale }) {
        list.append({ businessModeKey(modeOf(choice)), translate(setupChoiceTitle(choice)),
            translate(setupChoiceSubtitle(choice)), {}, {} });
    }
    return list;
}

BusinessOptionListModel *BusinessCatalog::sectors(const QString &language) const
{
    Q_UNUSED(language) // read by the binding, so the list is made again in a new language
    return listOf(sectorOptions());
}

BusinessOptionListModel *BusinessCatalog::currencies(const QString &language) const
{
    Q_UNUSED(language) // read by the binding, so the list is made again in a new language
    return listOf(currencyOptions());
}

BusinessOptionListModel *BusinessCatalog::modes(const QString &language) const
{
    Q_UNUSED(language) // read by the binding, so the list is made again in a new language
    return listOf(modeOptions());
}

BusinessOptionListModel *BusinessCatalog::setupChoices(const QString &language) const
{
    Q_UNUSED(language) // read by the binding, so the list is made again in a new language
    return listOf(setupChoiceOptions());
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
