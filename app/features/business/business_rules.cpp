/*
 * Checks typed business names and lists the available currencies; the stricter prompt check runs
 * the general one first and passes its message on.
 */
#include "features/business/business_rules.h"

namespace kp {

std::optional<QString> validateBusinessName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("İşletme adı zorunludur");
    // Lengths count UTF-16 units after trimming: " A " counts 1 and is refused, "AB" counts 2 and
    // passes.
    if (trimmed.size() < 2)
        return QStringLiteral("İşletme adı en az 2 karakter olmalıdır");
    if (trimmed.size() > 100)
        return QStringLiteral("İşletme adı en fazla 100 karakter olabilir");
    return std::nullopt;
}

std::optional<QString> validatePromptedBusinessName(const QString &name)
{
    if (auto message = validateBusinessName(name))
        return message;
    // Trimmed again because the first check leaves `name` as typed; the comparison is exact,
    // including case.
    if (name.trimmed() == u"Kalvoren")
        return QStringLiteral("Dükkânınızın gerçek adını yazın");
    return std::nullopt;
}

const QList<CurrencyOption> &currencyOptions()
{
    static const QList<CurrencyOption> options = {
        { QStringLiteral("TRY"), QStringLiteral("Türk Lirası (₺)") },
        { QStringLiteral("USD"), QStringLiteral("ABD Doları ($)") },
        { QStringLiteral("EUR"), QStringLiteral("Euro (€)") },
    };
    return options;
}

} // namespace kp
