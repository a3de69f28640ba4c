#pragma once

// The on-device reading of one spoken ledger sentence ("2 kilo domates 30 lira, 3 ekmek tanesi
// 10 lira") into product lines and a customer name, without the backend. The voice parser runs
// it whenever the AI function may not be asked, fails or finds nothing, so this is the part of
// voice entry that always works offline. It reads Turkish or English, by the app's language.
//
//   const VoiceParseResult r = parseLedgerTextWithRules(QStringLiteral("500 lira yaz"));
//   // one line "Veresiye", 500

#include "features/smart_entry/voice_parse_result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kp {

/// The language the rules read: Turkish when the app's language code is "tr", else English.
enum class VoiceLanguage { turkish, english };

/// The rules' language now.
VoiceLanguage currentVoiceLanguage();
/// True when the current language code is not "tr" (money inputs then use "." for decimals).
bool usesNonTurkishLanguage();
/// "tr" or "en", as the backend's functions are told.
QString voiceLanguageCode(VoiceLanguage language);

/// The sentence's lines and customer name by the rules; an empty or unreadable sentence gives
/// a result without lines. A Turkish sentence that tells of a payment ("… ödedi", "… yatırdı")
/// gives no lines and its amount as paymentAmount (0 when none was said). Never fails.
VoiceParseResult parseLedgerTextWithRules(const QString &transcript);
VoiceParseResult parseLedgerTextWithRules(const QString &transcript, VoiceLanguage language);

/// The unit codes in display order ("adet", "kg", "gr", "lt", "mt", "paket", "torba", "kutu",
/// "koli", "çuval", "şişe", "demet").
const QStringList &voiceUnitCodes();
/// The label key of a unit code ("Kg" for "kg"); the code itself when it is unknown.
QString voiceUnitLabel(const QString &code);

/// A spoken unit word's code: "kilo" → "kg", a unit code → itself, none, empty or anything else
/// → "adet".
QString normalizeUnit(const std::optional<QString> &word);
/// The product name of a phrase: in Turkish without unit, price-marker and command words,
/// "lira", "tl" and punctuation, in title case; in English only trimmed and single-spaced.
QString cleanProductName(const QString &phrase, VoiceLanguage language);
/// A number as written: Turkish "1.500" is 1500, "1,25" 1.25, "1.234,5" 1234.5; English
/// "1,500" is 1500. None when it is no number or not finite.
std::optional<double> parseLocalizedNumber(const QString &token, VoiceLanguage language);
/// The text with spoken numbers written in digits ("iki yüz elli" → "250"); in Turkish also
/// "yarım" 0,5, "çeyrek" 0,25, "buçuk" a half more ("iki buçuk" → "2,5") and a distributive
/// number as the number and "er" ("beşer" → "5 er").
QString parseNumberWords(const QString &text, VoiceLanguage language);
/// The text with apostrophes of every kind written "'" and, in Turkish, a name's case suffix
/// dropped ("Mert'e" → "Mert", "Ahmet Bey'e" → "Ahmet Bey"), a number's kept as its own word
/// ("5'er" → "5 er").
QString withoutCaseSuffixes(const QString &text, VoiceLanguage language);
/// The up to three words before the first number, unit, price marker, ledger verb or word of
/// address ("Hanım", "Bey", "teyze", "abi", "amca"; never part of the name), case suffixes
/// dropped, in title case; none when there are none or they are shorter than 2 characters.
std::optional<QString> extractCustomerName(const QString &text, VoiceLanguage language);

/// Lower case by the Turkish rule: "I" → "ı", "İ" → "i", then the general rule.
QString toTurkishLowerCase(const QString &text);
/// Upper case by the Turkish rule: "i" → "İ", then the general rule.
QString toTurkishUpperCase(const QString &text);
/// Each word's first character upper-cased and the rest lower-cased, by the Turkish rule; a
/// text that is blank comes back unchanged.
QString turkishTitleCase(const QString &text);
/// English: the text trimmed; Turkish: turkishTitleCase.
QString titleCaseForLanguage(const QString &text, VoiceLanguage language);

} // namespace kp
