/*
 * Lets QML use the core formatting, parsing and input rules. Most methods pass their arguments
 * straight on and turn a missing result into something QML can test. The exception works on a live
 * text field: it reads text and cursor, runs the formatter chosen by name, and writes back only
 * what differs.
 */
#include "ui/input_formatting.h"

#include "core/input_formatters.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/phone_format.h"
#include "core/text_helpers.h"

namespace kp {

QString Formatting::money(double amount, const QString &currency, const QString &) const
{
    return formatMoney(amount, currency);
}

QString Formatting::number(double x) const
{
    return formatNumber(x);
}

QString Formatting::quantity(double x) const
{
    return formatQuantity(x);
}

QString Formatting::amountPlain(double amount) const
{
    return formatAmountPlain(amount);
}

QVariant Formatting::parseAmount(const QString &text) const
{
    const auto value = readMoneyInput(text);
    // A null pointer value reaches QML as null; an empty QVariant would arrive as undefined.
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QString Formatting::moneyError(const QString &text, const QString &) const
{
    return moneyInputError(text);
}

QString Formatting::initialOf(const QString &text, const QString &fallback) const
{
    // The namespace is needed: the bare name would find this method and call itself without end.
    return kp::initialOf(text, fallback);
}

QString Formatting::phoneForDisplay(const QString &phone) const
{
    return formatPhoneForDisplay(phone).value_or(QString());
}

void Formatting::applyTo(QObject *textField, const QString &formatter) const
{
    if (!textField)
        return;
    const QString text = textField->property("text").toString();
    const int cursor = textField->property("cursorPosition").toInt();
    const TextEditValue edited = TextEditValue::withCursor(text, cursor);
    // A name that matches no branch leaves the text as typed.
    TextEditValue out = edited;
    if (formatter == QLatin1String("phone"))
        out = phoneInputFormatter({}, edited);
    else if (formatter == QLatin1String("money"))
        out = moneyInputFormatter({}, edited);
    else if (formatter == QLatin1String("signedMoney"))
        out = signedMoneyInputFormatter({}, edited);
    else if (formatter == QLatin1String("upperCase"))
        out = upperCaseInputFormatter({}, edited);
    if (out.text != text)
        textField->setProperty("text", out.text);
    // The text goes first because a field ignores a cursor position beyond its end: when four
    // characters become five, position 5 exists only afterwards. The position is read again since
    // setting the text can move it.
    if (out.cursor() != textField->property("cursorPosition").toInt())
        textField->setProperty("cursorPosition", out.cursor());
}

} // namespace kp
