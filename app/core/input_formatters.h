#pragma once

// The three input formatters of the app's text fields. Each takes the field's value before and
// after an edit and gives the value the field shows; the result always has a collapsed
// selection (a cursor). They never fail: text they cannot use is dropped or filtered.

#include <QString>

namespace kp {

/// A text field's text and selection, in UTF-16 positions.
struct TextEditValue
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    static TextEditValue withCursor(QString text, int cursor)
    {
        return { std::move(text), cursor, cursor };
    }
    int cursor() const { return selectionEnd; }
    bool operator==(const TextEditValue &) const = default;
};

/// A Turkish mobile number as "(532) 123 45 67"; the cursor stays after the same digit.
TextEditValue phoneInputFormatter(const TextEditValue &oldValue, const TextEditValue &newValue);

/// The one formatter of every money field: keeps digits, "," and "." only, so letters never
/// enter, and otherwise leaves the typed text as it is. It never regroups or moves a mark
/// while the owner types ("12.50" stays "12.50"); readMoneyText reads the result or refuses it.
TextEditValue moneyInputFormatter(const TextEditValue &oldValue, const TextEditValue &newValue);

/// The money formatter for an amount that may be below zero (a balance set by hand, where a
/// negative amount is what the customer is owed): a "-" typed first is kept, any other is not.
TextEditValue signedMoneyInputFormatter(
    const TextEditValue &oldValue, const TextEditValue &newValue);

/// Upper-cases by the plain (not the Turkish dotted-i) rule; the selection is kept.
TextEditValue upperCaseInputFormatter(const TextEditValue &oldValue, const TextEditValue &newValue);

} // namespace kp
