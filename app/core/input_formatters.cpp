#include "core/input_formatters.h"

#include "core/number_format.h"
#include "core/phone_format.h"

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

TextEditValue groupedAmountInputFormatter(const TextEditValue &, const TextEditValue &newValue)
{
    if (newValue.text.isEmpty())
        return newValue;
    const QString decimal = decimalSeparator();
    const QString grouping = groupingSeparator();
    const QString &text = newValue.text;
    const qsizetype split = text.indexOf(decimal);
    QString whole = split < 0 ? text : text.left(split);
    whole.remove(grouping);
    QString result = whole.isEmpty() ? whole : groupThousands(whole);
    if (split >= 0) {
        QString fraction = text.mid(split + decimal.size());
        fraction.remove(decimal);
        result += decimal + fraction.left(2);
    }

    const int cursor = clampedCursor(newValue);
    int after = 0;
    for (int i = cursor; i < text.size(); ++i)
        after += QString(text.at(i)) == grouping ? 0 : 1;
    int position = int(result.size());
    for (int counted = 0; counted < after && position > 0;) {
        --position;
        if (QString(result.at(position)) != grouping)
            ++counted;
    }
    return TextEditValue::withCursor(result, position);
}

TextEditValue amountCharactersFilter(const TextEditValue &, const TextEditValue &newValue)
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

TextEditValue upperCaseInputFormatter(const TextEditValue &, const TextEditValue &newValue)
{
    TextEditValue upper { newValue.text.toUpper(), newValue.selectionStart, newValue.selectionEnd };
    upper.selectionStart = std::clamp(upper.selectionStart, 0, int(upper.text.size()));
    upper.selectionEnd = std::clamp(upper.selectionEnd, 0, int(upper.text.size()));
    return upper;
}

} // namespace kp
