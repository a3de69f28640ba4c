#pragma once

// The four input formatters of the app's text fields. Each takes the field's value before and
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

/// Inserts the language's grouping separators into a typed amount and keeps at most two
/// decimals ("12345,678" gives "12.345,67" in Turkish); the cursor keeps its distance from the
/// end, grouping separators not counted.
TextEditValue groupedAmountInputFormatter(
    const TextEditValue &oldValue, const TextEditValue &newValue);

/// Keeps digits, "," and "." only.
TextEditValue amountCharactersFilter(const TextEditValue &oldValue, const TextEditValue &newValue);

/// Upper-cases by the plain (not the Turkish dotted-i) rule; the selection is kept.
TextEditValue upperCaseInputFormatter(const TextEditValue &oldValue, const TextEditValue &newValue);

} // namespace kp
