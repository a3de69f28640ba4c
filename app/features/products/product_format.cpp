/*
 * Forwards QML calls to the shared money, quantity and category name helpers, adding only a
 * default currency and the capitals of unit words.
 */
#include "features/products/product_format.h"

#include "core/number_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

namespace kp {

ProductFormat::ProductFormat(QObject *parent)
    : QObject(parent)
{ }

QString ProductFormat::money(double amount, const QString &currency) const
{
    return formatMoney(amount, currency.isEmpty() ? QStringLiteral("TRY") : currency);
}

QString ProductFormat::quantity(double value) const
{
    return formatQuantity(value);
}

QString ProductFormat::unitLabel(const QString &unit) const
{
    // Translation comes first because the stored unit, not its capitals, is the lookup key.
    return upperCaseFor(translate(unit), TranslationService::instance().currentLanguage());
}

QString ProductFormat::categoryNameError(const QString &name) const
{
    // The kp:: prefix is needed: unqualified, the name would find this member itself.
    return kp::categoryNameError(name).value_or(QString());
}

} // namespace kp
