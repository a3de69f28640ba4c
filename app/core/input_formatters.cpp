#include "core/input_formatters.h"

#include "core/phone_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"

#include <algorithm>

namespace kp {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int clampedCursor(const TextEditValue &value)
{
    return std::clamp(value.selectionEnd, 0, int(value.text.size()));
}

} // namespace

TextEditValue phoneInputFormatter(const TextEditValue &, const TextEditValue &newValue)
{
    const QString formatted = formatPhoneFieldDigits(phoneFieldDigits(newValue.text));
    const int cursor = clampedCursor(newValue);
    int digitsBefore = 0;
    for (int i = 0; i < cursor; ++i)
        digitsBefore += isDigit(newValue.text.at(i)) ? 1 : 0;
    if (digitsBefore == 0)
        return TextEditValue::withCursor(formatted, 0);
    int seen = 0;
    for (int i = 0; i < formatted.size(); ++i) {
        if (isDigit(formatted.at(i)) && ++seen == digitsBefore)
            return TextEditValue::withCursor(formatted, i + 1);
    }
    return TextEditValue::withCursor(formatted, int(formatted.size()));
}

TextEditValue moneyInputFormatter(const TextEditValue &, const TextEditValue &newValue)
{
    QString cleaned;
    for (QChar c : newValue.text)
        if (isDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('.'))
            cleaned += c;
    if (cleaned.size() == newValue.text.size())
        return newValue;
    return TextEditValue::withCursor(
        cleaned, std::clamp(newValue.selectionEnd, 0, int(cleaned.size())));
}

TextEditValue signedMoneyInputFormatter(
    const TextEditValue &oldValue, const TextEditValue &newValue)
{
    if (!newValue.text.startsWith(QLatin1Char('-')))
        return moneyInputFormatter(oldValue, newValue);
    // The sign stands outside the amount: the rest is read as every money field's text.
    const TextEditValue rest = moneyInputFormatter(oldValue,
        TextEditValue { newValue.text.mid(1), std::max(0, newValue.selectionStart - 1),
            std::max(0, newValue.selectionEnd - 1) });
    return TextEditValue { QLatin1Char('-') + rest.text, rest.selectionStart + 1,
        rest.selectionEnd + 1 };
}

TextEditValue upperCaseInputFormatter(const TextEditValue &, const TextEditValue &newValue)
{
    // Typed capitals follow the language's rule: Turkish "i" is "İ".
    TextEditValue upper { upperCaseFor(
                              newValue.text, TranslationService::instance().currentLanguage()),
        newValue.selectionStart, newValue.selectionEnd };
    upper.selectionStart = std::clamp(upper.selectionStart, 0, int(upper.text.size()));
    upper.selectionEnd = std::clamp(upper.selectionEnd, 0, int(upper.text.size()));
    return upper;
}

} // namespace kp
