#include "features/business/business_rules.h"

namespace kp {

std::optional<QString> validateBusinessName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return u"İşletme adı zorunludur"_qs;
    if (trimmed.size() < 2)
        return u"İşletme adı en az 2 karakter olmalıdır"_qs;
    if (trimmed.size() > 100)
        return u"İşletme adı en fazla 100 karakter olabilir"_qs;
    return std::nullopt;
}

std::optional<QString> validatePromptedBusinessName(const QString &name)
{
    if (auto message = validateBusinessName(name))
        return message;
    if (name.trimmed() == u"Kalvoren")
        return u"Dükkânınızın gerçek adını yazın"_qs;
    return std::nullopt;
}

const QList<CurrencyOption> &currencyOptions()
{
    static const QList<CurrencyOption> options = {
            {u"TRY"_qs, u"Türk Lirası (₺)"_qs},
            {u"USD"_qs, u"ABD Doları ($)"_qs},
            {u"EUR"_qs, u"Euro (€)"_qs},
    };
    return options;
}

} // namespace kp
