#pragma once

// Small text helpers shared by the views and the error log.

#include <QString>

namespace kp {

/// The first user-perceived character of the trimmed text, upper-cased the Turkish way ("i"
/// gives "İ", "ı" gives "I"); the fallback when the trimmed text is empty.
QString initialOf(const QString &text, const QString &fallback = QStringLiteral("?"));

/// The text in capitals by the language's rule: Turkish ("tr") keeps the dot, so "i" becomes
/// "İ" and the dotless "ı" becomes "I" ("Şifreyle giriş" → "ŞİFREYLE GİRİŞ"); other languages
/// use the plain rule. Every capitalised label goes through this one rule.
QString upperCaseFor(const QString &text, const QString &language);

/// The first maxUnits UTF-16 code units of the text. A cut that would split a surrogate pair
/// drops the lone high half, so the result is always valid text.
QString cutUtf16(const QString &text, qsizetype maxUnits);

/// The text without emoji (code points U+1F300-U+1FAFF, U+2600-U+27BF and U+FE0F).
QString withoutEmoji(const QString &text);

} // namespace kp
