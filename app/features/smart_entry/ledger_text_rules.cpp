/*
 * Turns one ledger sentence into product lines, a customer name or a payment amount with word
 * tables and regular expressions. Case suffixes are dropped first and number words become digits
 * next; the later steps rely on that form. The customer name is read from the text in its original
 * case, the rest, in Turkish, from a lower-cased copy. A Turkish payment verb ends the parse with
 * an amount. Otherwise three readings are tried, priced lines, a lone amount, then a quantity
 * without a price, each only when the one before found nothing. Tables and patterns are
 * function-local statics, built on first use and then only read.
 */
#include "features/smart_entry/ledger_text_rules.h"

#include "core/translation_service.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

using Re = QRegularExpression;

/// The words of one language the rules look for.
struct LanguageTables
{
    // Used twice: as alternatives inside the patterns and as stop words that end a customer name.
    QStringList unitWords;
    QStringList unitPriceMarkers;
    QStringList commandWords;
    // These values are added to the running number, while the hundred and thousand words multiply
    // it, so they are kept apart: "iki yüz elli" is 2 × 100 + 50.
    QHash<QString, int> numberWords;
    QStringList hundredWords;
    QStringList thousandWords;
};

/// The word with its Turkish letters written plain ("çuval" → "cuval"), as a hurried typist or a
/// speech engine without Turkish letters writes it.
QString plainSpelling(const QString &word)
{
    // The two strings are paired by position, so they must stay equally long. Only lower-case
    // letters are listed; a capital passes through unchanged.
    static const QString from = QStringLiteral("çğıöşüâîû");
    static const QString to = QStringLiteral("cgiosuaiu");
    QString w = word;
    for (QChar &c : w)
        if (const qsizetype i = from.indexOf(c); i >= 0)
            c = to[i];
    return w;
}

/// The words followed by the plain spelling of each that has Turkish letters.
QStringList withPlainSpellings(const QStringList &words)
{
    // The plain forms also make capitals match: general lower-casing turns "YATIRDI" into
    // "yatirdi", which equals the plain form and not "yatırdı".
    QStringList all = words;
    for (const QString &w : words)
        if (const QString plain = plainSpelling(w); plain != w && !all.contains(plain))
            all.append(plain);
    return all;
}

const LanguageTables &tablesOf(VoiceLanguage language)
{
    // The values fill LanguageTables by position, so they must follow the order of its fields.
    // "dörd" is listed beside "dört" because it is the stem left when "dörder" loses its suffix.
    static const LanguageTables turkish {
        withPlainSpellings({ "tane", "adet", "kilo", "kg", "gram", "gr", "litre", "lt", "metre",
            "mt", "m", "paket", "torba", "poşet", "koli", "kutu", "çuval", "şişe", "demet", "top",
            "düzine", "çift" }),
        withPlainSpellings({ "tanesi", "adedi", "kilosu", "litresi", "metresi", "birimi", "beheri",
            "paketi", "torbası", "kutusu", "kolisi", "çuvalı", "şişesi" }),
        withPlainSpellings({ "yaz", "yazın", "yazar", "yazalım", "ekle", "kaydet", "borç", "borcu",
            "veresiye", "veresiyeye", "hesabına", "deftere", "ödedi", "ödeme", "yatırdı", "verdi",
            "aldı", "alıyor" }),
        { { "sıfır", 0 }, { "bir", 1 }, { "iki", 2 }, { "üç", 3 }, { "uc", 3 }, { "dört", 4 },
            { "dort", 4 }, { "dörd", 4 }, { "beş", 5 }, { "bes", 5 }, { "altı", 6 }, { "alti", 6 },
            { "yedi", 7 }, { "sekiz", 8 }, { "dokuz", 9 }, { "on", 10 }, { "yirmi", 20 },
            { "otuz", 30 }, { "kırk", 40 }, { "kirk", 40 }, { "elli", 50 }, { "altmış", 60 },
            { "altmis", 60 }, { "yetmiş", 70 }, { "yetmis", 70 }, { "seksen", 80 },
            { "doksan", 90 } },
        { "yüz", "yuz" },
        { "bin" },
    };
    static const LanguageTables english {
        { "kilograms", "kilogram", "kilos", "kilo", "liters", "liter", "litres", "litre", "meters",
            "meter", "metres", "metre", "grams", "gram", "units", "unit", "pieces", "piece",
            "packs", "pack", "boxes", "box", "bags", "bag", "bottles", "bottle", "kg", "g", "l",
            "m" },
        { "each", "unit price", "at" },
        { "write", "add", "record", "put" },
        { { "zero", 0 }, { "one", 1 }, { "two", 2 }, { "three", 3 }, { "four", 4 }, { "five", 5 },
            { "six", 6 }, { "seven", 7 }, { "eight", 8 }, { "nine", 9 }, { "ten", 10 },
            { "eleven", 11 }, { "twelve", 12 }, { "thirteen", 13 }, { "fourteen", 14 },
            { "fifteen", 15 }, { "sixteen", 16 }, { "seventeen", 17 }, { "eighteen", 18 },
            { "nineteen", 19 }, { "twenty", 20 }, { "thirty", 30 }, { "forty", 40 },
            { "fifty", 50 }, { "sixty", 60 }, { "seventy", 70 }, { "eighty", 80 },
            { "ninety", 90 } },
        { "hundred" },
        { "thousand" },
    };
    return language == VoiceLanguage::turkish ? turkish : english;
}

/// Words of address that follow a name ("Ayşe Hanım", "Emine teyze"): never part of the name.
const QStringList &addressWords()
{
    static const QStringList words = withPlainSpellings({ "hanım", "hanımefendi", "bey",
        "beyefendi", "teyze", "abi", "abicim", "ağabey", "abla", "amca", "dayı", "hala", "enişte",
        "yenge", "usta", "hoca", "efendi", "kardeş", "kardeşim" });
    return words;
}

/// The verbs that tell of money paid in ("Ayşe Hanım 500 lira ödedi").
const QStringList &paymentVerbs()
{
    static const QStringList words = withPlainSpellings({ "ödedi", "ödüyor", "ödeyecek", "öderim",
        "ödendi", "ödeme", "yatırdı", "yatırıyor", "yatırıldı", "tahsil", "tahsilat" });
    return words;
}

/// The value of a distributive number word ("beşer" 5, "onar" 10, "dörder" 4, "yüzer" 100);
/// none for any other word.
std::optional<int> distributiveNumber(const QString &word)
{
    const LanguageTables &t = tablesOf(VoiceLanguage::turkish);
    // A suffix that leaves no known stem does not end the search. "beşer" first loses "şer" and
    // leaves "be", which is no number, then loses "er" and leaves "beş", 5. "ikişer" is found at
    // once through "şer". Zero is passed over, as a share of nothing is no price marker.
    for (const QString &suffix : { QStringLiteral("şer"), QStringLiteral("şar"),
             QStringLiteral("er"), QStringLiteral("ar") }) {
        if (!word.endsWith(suffix) || word.size() <= suffix.size())
            continue;
        const QString stem = word.chopped(suffix.size());
        if (const auto it = t.numberWords.constFind(stem); it != t.numberWords.cend() && *it > 0)
            return *it;
        if (t.hundredWords.contains(stem))
            return 100;
        if (t.thousandWords.contains(stem))
            return 1000;
    }
    return std::nullopt;
}

/// The money words that close an amount ("450 lira", "250 liralık", "100 TL").
const QString currencyWords = QStringLiteral("liralık|liralik|lira|tl|₺");

/// The suffix of a distributive price ("5 er lira", "beşer lira": five lira each).
const QString distributiveSuffixes = QStringLiteral("şer|şar|ser|sar|er|ar");

/// Spoken unit word → unit code, one map for both languages.
const QHash<QString, QString> &unitWordMap()
{
    static const QHash<QString, QString> map = [] {
        const QList<QPair<QString, QStringList>> rows {
            { "adet", { "tane", "adet", "piece", "pieces", "unit", "units" } },
            { "kg", { "kilo", "kilos", "kilogram", "kilograms", "kg" } },
            { "gr", { "gram", "grams", "gr", "g" } },
            { "lt", { "litre", "liter", "liters", "litres", "lt", "l" } },
            { "mt", { "metre", "meter", "meters", "metres", "mt", "m" } },
            { "paket", { "paket", "pack", "packs" } },
            { "torba", { "torba", "poşet", "bag", "bags" } },
            { "kutu", { "kutu", "box", "boxes" } },
            { "koli", { "koli", "case" } },
            { "çuval", { "çuval", "cuval", "sack" } },
            { "şişe", { "şişe", "sise", "bottle", "bottles" } },
            { "demet", { "demet", "bağ", "bunch" } },
        };
        QHash<QString, QString> m;
        for (const auto &[code, words] : rows)
            for (const QString &w : withPlainSpellings(words))
                m.insert(w, code);
        return m;
    }();
    return map;
}

/// A letter for the whole-word tests: a to z and the Turkish letters.
const QString letterClass = QStringLiteral("a-zçğıöşü");

// The grouped form comes first because alternatives are tried in order: otherwise "1.234,5" would
// match as "1.234" and leave ",5" behind. The groups inside are non-capturing, so the patterns
// that embed this token can count on their own group numbers.
QString numberToken(VoiceLanguage language)
{
    return language == VoiceLanguage::turkish
        ? QStringLiteral("(?:\\d{1,3}(?:\\.\\d{3})+(?:,\\d+)?|\\d+(?:[.,]\\d+)?)")
        : QStringLiteral("(?:\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d+(?:\\.\\d+)?)");
}

// Joins the words for use inside a group; the caller supplies the parentheses and any word
// boundary.
QString alternation(const QStringList &words)
{
    QStringList escaped;
    for (const QString &w : words)
        escaped.append(Re::escape(w));
    return escaped.join(QLatin1Char('|'));
}

// The longer currency word first, so "dollars each" is read whole.
const QString englishCurrencyWords = QStringLiteral("dollars|dollar|euros|euro|pounds|pound");
const QString englishCurrencySigns = QStringLiteral("[$€£₺]");

Re caseless(const QString &pattern)
{
    return Re(pattern, Re::CaseInsensitiveOption);
}

/// The quantity, unit, product and price of a line ("2 kilo domates 30 lira").
const Re &linePattern(VoiceLanguage language)
{
    static const auto make = [](VoiceLanguage l) {
        const LanguageTables &t = tablesOf(l);
        const QString num = numberToken(l);
        const QString units = alternation(t.unitWords);
        const QString mark = alternation(t.unitPriceMarkers);
        // Groups, the same in both languages: 1 quantity, 2 unit, 3 product, 4 price marker, 5
        // price, 6 per-unit word after the price. pricedLines reads them by number. The product is
        // matched lazily, so it stops before the first number that can be a price. The check after
        // the distributive suffix keeps the "er" of a following word such as "erik" from making
        // the price one unit's.
        if (l == VoiceLanguage::turkish)
            return caseless(
                QStringLiteral("(%1)\\s*(%2)?\\s+(.+?)\\s+(%3)?\\s*(%1)"
                               "\\s*(?:(%4)(?![%5]))?\\s*(?:%6)?")
                    .arg(num, units, mark, distributiveSuffixes, letterClass, currencyWords));
        // The currency sign may stand between marker and price: "3 bread at $2" gives quantity 3,
        // product "bread", marker "at" and price 2. Sign and currency word are not captured, which
        // keeps "each" in group 6.
        return caseless(QStringLiteral("(%1)\\s*(?:(%2)\\b)?\\s+(.+?)\\s+(%3)?\\s*(?:%4)?\\s*(%1)"
                                       "\\s*(?:%5)?\\s*(each)?")
                            .arg(num, units, mark, englishCurrencySigns, englishCurrencyWords));
    };
    static const Re turkish = make(VoiceLanguage::turkish);
    static const Re english = make(VoiceLanguage::english);
    return language == VoiceLanguage::turkish ? turkish : english;
}

/// An amount alone ("500 lira", "$500").
const Re &loneAmountPattern(VoiceLanguage language)
{
    // Group 1 is the number, group 2 the money word. The longer "liralık" precedes "lira" in the
    // list so that it is read whole, and the closing check refuses a money word that runs on into
    // more letters.
    static const Re turkish
        = caseless(QStringLiteral("(%1)\\s*(%3)?(?![%2])")
                       .arg(numberToken(VoiceLanguage::turkish), letterClass, currencyWords));
    // A leading sign is matched but not captured, so loneAmountLine has to look for it in the
    // whole match.
    static const Re english = caseless(
        QStringLiteral("(?:%1)?\\s*(%2)\\s*(%3)?")
            .arg(englishCurrencySigns, numberToken(VoiceLanguage::english), englishCurrencyWords));
    return language == VoiceLanguage::turkish ? turkish : english;
}

/// A quantity and a product without a price ("komşu 2 ekmek").
const Re &quantityPattern(VoiceLanguage language)
{
    // Here the product takes the rest of the sentence. The check after the unit keeps a short unit
    // from being cut off a word: in "2 mum" the "m" is followed by a letter, so the product stays
    // "mum" and no unit is read.
    static const Re turkish
        = caseless(QStringLiteral("(%1)\\s*(?:(%2)(?![%3]))?\\s*(.+)")
                       .arg(numberToken(VoiceLanguage::turkish),
                           alternation(tablesOf(VoiceLanguage::turkish).unitWords), letterClass));
    static const Re english
        = caseless(QStringLiteral("(%1)\\s*(?:(%2)\\b\\s*)?(.+)")
                       .arg(numberToken(VoiceLanguage::english),
                           alternation(tablesOf(VoiceLanguage::english).unitWords)));
    return language == VoiceLanguage::turkish ? turkish : english;
}

const Re &whitespaceRun()
{
    static const Re re(QStringLiteral("\\s+"));
    return re;
}

QStringList wordsOf(const QString &text)
{
    return text.split(whitespaceRun(), Qt::SkipEmptyParts);
}

// Only the end is trimmed, so the comma inside "2,5" stays. extractCustomerName compares the
// lengths before and after to notice a comma that closes a name.
QString withoutTrailingPunctuation(QString word)
{
    while (!word.isEmpty() && QStringLiteral(".,!?").contains(word.back()))
        word.chop(1);
    return word;
}

bool beginsWithDigit(const QString &word)
{
    return !word.isEmpty() && word.front() >= QLatin1Char('0') && word.front() <= QLatin1Char('9');
}

bool isDigitsOnly(const QString &text)
{
    static const Re digits(QStringLiteral("^\\d+$"));
    return digits.match(text).hasMatch();
}

// Unit price and total are stored as given, not derived from each other, so the caller must pass a
// pair that agrees with the quantity.
VoiceParsedItem lineOf(double quantity, const QString &name, const QString &unit, double unitPrice,
    double total, double confidence)
{
    VoiceParsedItem item;
    item.quantity = quantity;
    item.productName = name;
    item.unit = unit;
    item.unitPrice = unitPrice;
    item.totalPrice = total;
    item.confidence = confidence;
    return item;
}

/// Lines with a quantity and a price.
QList<VoiceParsedItem> pricedLines(const QString &working, VoiceLanguage language)
{
    QList<VoiceParsedItem> lines;
    // Matches run left to right without overlapping, so each search begins after the previous
    // price. "2 kilo domates 30 lira, 3 ekmek tanesi 10 lira" therefore gives two lines.
    auto it = linePattern(language).globalMatch(working);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto quantity = parseLocalizedNumber(m.captured(1), language);
        // A zero quantity is dropped here because the price may be divided by it below.
        if (!quantity || *quantity <= 0)
            continue;
        const QString unit = m.hasCaptured(2) && !m.captured(2).isEmpty()
            ? normalizeUnit(m.captured(2))
            : QStringLiteral("adet");
        // A marker before the price ("tanesi 10"), a distributive suffix after it ("5 er") or
        // "each" makes the price one unit's.
        const bool perUnit = (m.hasCaptured(4) && !m.captured(4).isEmpty())
            || (m.hasCaptured(6) && !m.captured(6).isEmpty());
        const auto price = parseLocalizedNumber(m.captured(5), language);
        if (!price)
            continue;
        const QString name = cleanProductName(m.captured(3), language).trimmed();
        // A product of digits alone means that the pattern caught three numbers in a row, as in "2
        // 30 40", and not a product with its price.
        if (name.size() < 2 || isDigitsOnly(name))
            continue;
        // The price is either one unit's or the whole line's. "3 ekmek tanesi 10 lira" has a
        // marker: 10 each, 30 in total. "2 kilo domates 30 lira" has none: 30 in total, 15 each.
        // The marked form gets the slightly higher confidence.
        if (perUnit)
            lines.append(lineOf(*quantity, name, unit, *price, *price * *quantity, 0.75));
        else
            lines.append(lineOf(*quantity, name, unit, *price / *quantity, *price, 0.7));
    }
    return lines;
}

/// "500 lira yaz": one line for the whole amount, named "Veresiye".
std::optional<VoiceParsedItem> loneAmountLine(const QString &working, VoiceLanguage language)
{
    // Only the first number of the sentence is considered. What stands before it, such as a
    // customer name, has no effect here.
    const QRegularExpressionMatch m = loneAmountPattern(language).match(working);
    if (!m.hasMatch())
        return std::nullopt;
    const QString rest = working.mid(m.capturedEnd(0));
    static const Re signFirst(QStringLiteral("^\\s*[$€£₺]"));
    // Money is recognised by a word after the number (group 2) or by a sign at the start of the
    // match ("$500").
    const bool currency = (m.hasCaptured(2) && !m.captured(2).isEmpty())
        || signFirst.match(m.captured(0)).hasMatch();
    // Without a money word, a command after the number can still show that it is an amount: "500
    // yaz".
    bool command = false;
    const QStringList &commands = tablesOf(language).commandWords;
    for (QString word : wordsOf(rest)) {
        word.remove(QRegularExpression(QStringLiteral("[.,!?]")));
        if (commands.contains(word))
            command = true;
    }
    // The text after the amount must hold no product. In "2 ekmek yaz" the command is present, but
    // the rest cleans to "Ekmek", so this reading gives up and quantityLine makes it two loaves.
    const auto amount = parseLocalizedNumber(m.captured(1), language);
    if (!amount || *amount <= 0 || !(currency || command)
        || cleanProductName(rest, language).size() >= 2)
        return std::nullopt;
    return lineOf(1, QStringLiteral("Veresiye"), QStringLiteral("adet"), *amount, *amount, 0.7);
}

/// "komşu 2 ekmek": the first quantity with a product name, without a price.
std::optional<VoiceParsedItem> quantityLine(const QString &working, VoiceLanguage language)
{
    auto it = quantityPattern(language).globalMatch(working);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        auto quantity = parseLocalizedNumber(m.captured(1), language);
        // An unreadable or zero quantity counts as one here instead of dropping the line, since
        // the product is still worth keeping.
        if (!quantity || *quantity <= 0)
            quantity = 1;
        const QString name = cleanProductName(m.captured(3), language).trimmed();
        if (name.size() < 2)
            continue;
        const std::optional<QString> unitWord = m.hasCaptured(2) && !m.captured(2).isEmpty()
            ? std::optional<QString>(m.captured(2))
            : std::nullopt;
        // Both prices stay 0 because none was said, and the confidence is the lowest of the three
        // readings.
        return lineOf(*quantity, name, normalizeUnit(unitWord), 0, 0, 0.4);
    }
    return std::nullopt;
}

} // namespace

// Asked anew on each call, so a change of the app's language takes effect with the next sentence.
VoiceLanguage currentVoiceLanguage()
{
    return usesNonTurkishLanguage() ? VoiceLanguage::english : VoiceLanguage::turkish;
}

bool usesNonTurkishLanguage()
{
    return TranslationService::instance().currentLanguage() != QStringLiteral("tr");
}

QString voiceLanguageCode(VoiceLanguage language)
{
    return language == VoiceLanguage::turkish ? QStringLiteral("tr") : QStringLiteral("en");
}

VoiceParseResult parseLedgerTextWithRules(const QString &transcript)
{
    return parseLedgerTextWithRules(transcript, currentVoiceLanguage());
}

VoiceParseResult parseLedgerTextWithRules(const QString &transcript, VoiceLanguage language)
{
    // Suffixes go first because a number word with one attached, such as "yüz'e", would not be
    // found in the tables. "Mert'e iki kilo domates otuz lira" becomes "Mert 2 kilo domates 30
    // lira", which gives the customer "Mert" and one line of 2 kg at 15 each, 30 in total.
    const QString text
        = parseNumberWords(withoutCaseSuffixes(transcript.trimmed(), language), language);
    // "İ" as "i" and "I" as "i": the patterns are caseless, and "KİLO" and "KILO" are both kilo.
    const QString working = language == VoiceLanguage::turkish
        ? QString(text).replace(QChar(0x0130), QLatin1Char('i')).toLower()
        : text;
    VoiceParseResult result;
    // Read from text and not from working, which in Turkish has already lost the difference
    // between "I" and "İ" that the name's spelling needs.
    result.customerName = extractCustomerName(text, language);
    if (language == VoiceLanguage::turkish) {
        const QStringList words = wordsOf(working);
        // This has to come before the line readings. "ödedi" is also a command word, so "Ayşe
        // Hanım 500 lira ödedi" would otherwise pass as a lone amount and be booked as a 500 lira
        // "Veresiye" line.
        const bool payment = std::any_of(words.cbegin(), words.cend(), [](const QString &w) {
            return paymentVerbs().contains(withoutTrailingPunctuation(w));
        });
        if (payment) {
            // Money paid in is no sale: no line is read, the amount is kept as the payment.
            // The amount is the number with a money word ("2 kilo ... 300 lira ödedi": 300),
            // else the last number said.
            static const Re amount(QStringLiteral("(%1)\\s*(%2)?(?![%3])")
                                       .arg(numberToken(language), currencyWords, letterClass));
            // last is overwritten by each number, while withCurrency keeps the first one that has
            // a money word. "Mert 3 ekmek 50 ödedi" has no money word, so the last number, 50, is
            // the payment.
            std::optional<double> last;
            std::optional<double> withCurrency;
            for (auto it = amount.globalMatch(working); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const auto value = parseLocalizedNumber(m.captured(1), language);
                if (!value)
                    continue;
                last = value;
                if (!withCurrency && !m.captured(2).isEmpty())
                    withCurrency = value;
            }
            const std::optional<double> paid = withCurrency ? withCurrency : last;
            result.paymentAmount = paid && *paid > 0 ? *paid : 0.0;
            return result;
        }
    }
    // The order runs from the strictest pattern to the loosest. quantityLine takes everything
    // after the quantity as the product, so on "2 kilo domates 30 lira" it would name the product
    // "Domates 30".
    result.items = pricedLines(working, language);
    if (result.items.isEmpty())
        if (const auto line = loneAmountLine(working, language))
            result.items.append(*line);
    if (result.items.isEmpty())
        if (const auto line = quantityLine(working, language))
            result.items.append(*line);
    return result;
}

const QStringList &voiceUnitCodes()
{
    static const QStringList codes { "adet", "kg", "gr", "lt", "mt", "paket", "torba", "kutu",
        "koli", "çuval", "şişe", "demet" };
    return codes;
}

QString voiceUnitLabel(const QString &code)
{
    static const QHash<QString, QString> labels { { "adet", "Adet" }, { "kg", "Kg" },
        { "gr", "Gram" }, { "lt", "Litre" }, { "mt", "Metre" }, { "paket", "Paket" },
        { "torba", "Torba" }, { "kutu", "Kutu" }, { "koli", "Koli" }, { "çuval", "Çuval" },
        { "şişe", "Şişe" }, { "demet", "Demet" } };
    return labels.value(code, code);
}

QString normalizeUnit(const std::optional<QString> &word)
{
    if (!word || word->trimmed().isEmpty())
        return QStringLiteral("adet");
    const QString w = word->trimmed().toLower();
    if (const auto it = unitWordMap().constFind(w); it != unitWordMap().cend())
        return *it;
    // A code listed in voiceUnitCodes is accepted as itself even if the word map has no row for
    // it.
    if (voiceUnitCodes().contains(w))
        return w;
    return QStringLiteral("adet");
}

QString cleanProductName(const QString &phrase, VoiceLanguage language)
{
    // English text keeps its case and all its words; the word removal below uses the Turkish
    // tables.
    if (language == VoiceLanguage::english)
        return phrase.trimmed().replace(whitespaceRun(), QStringLiteral(" "));
    // The boundaries are spelled out with letterClass because a plain \b does not count "ü" or "ş"
    // as letters. With it, the unit "m" would be cut off the end of "üzüm". The list is built
    // once, as it holds one pattern for each word.
    static const QList<Re> wholeWords = [] {
        const LanguageTables &t = tablesOf(VoiceLanguage::turkish);
        QList<Re> list;
        for (const QStringList *words : { &t.unitWords, &t.unitPriceMarkers, &t.commandWords })
            for (const QString &w : *words)
                list.append(
                    Re(QStringLiteral("(?<![%1])%2(?![%1])").arg(letterClass, Re::escape(w))));
        for (const QString &w : currencyWords.split(QLatin1Char('|')) + paymentVerbs())
            list.append(Re(QStringLiteral("(?<![%1])%2(?![%1])").arg(letterClass, Re::escape(w))));
        return list;
    }();
    static const Re punctuation(QStringLiteral("[.,!?₺]"));
    QString name = phrase.toLower();
    // Each word gives way to a space, not to nothing, so that its neighbours do not run together;
    // the extra spaces are collapsed afterwards.
    for (const Re &re : wholeWords)
        name.replace(re, QStringLiteral(" "));
    name.remove(punctuation);
    name = name.replace(whitespaceRun(), QStringLiteral(" ")).trimmed();
    return turkishTitleCase(name);
}

std::optional<double> parseLocalizedNumber(const QString &token, VoiceLanguage language)
{
    QString t = token.trimmed();
    if (language == VoiceLanguage::english) {
        // In English a comma can only group digits, so every comma goes, wherever it stands.
        t.remove(QLatin1Char(','));
    } else if (t.contains(QLatin1Char(','))) {
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        // Without a comma a dot is ambiguous. It groups thousands only when exactly three digits
        // follow each dot: "1.500" is 1500, while "1.5" and "12.34" stay decimals.
        static const Re grouped(QStringLiteral("^\\d{1,3}(?:\\.\\d{3})+$"));
        if (grouped.match(t).hasMatch())
            t.remove(QLatin1Char('.'));
    }
    // Only a plain decimal: no sign words, no "inf" or "nan", no exponent beyond what a
    // written number has.
    static const Re decimal(QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A number too large for a double ends here as none, so callers do not have to handle
    // infinity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString parseNumberWords(const QString &text, VoiceLanguage language)
{
    const LanguageTables &t = tablesOf(language);
    const bool turkish = language == VoiceLanguage::turkish;
    // current collects the part below the next thousand, total the finished thousands. For "iki
    // bin beş yüz", current is 2, then total is 2000 and current 0, then current is 5 and 500, and
    // flush writes 2500.
    qint64 current = 0;
    qint64 total = 0;
    double fraction = 0;
    bool inNumber = false;
    QStringList out;
    // Turkish output uses the decimal comma because parseLocalizedNumber may take a dot for a
    // thousands mark. No grouping is written.
    const auto written = [turkish](double value) {
        QString digits = QString::number(value, 'g', 15);
        if (turkish)
            digits.replace(QLatin1Char('.'), QLatin1Char(','));
        return digits;
    };
    const auto flush = [&] {
        // Does nothing to the output when no number is open, so it can be called before any
        // ordinary word and once more at the end, where a number may close the sentence.
        if (inNumber)
            out.append(written(double(current + total) + fraction));
        current = 0;
        total = 0;
        fraction = 0;
        inNumber = false;
    };
    for (const QString &word : wordsOf(text)) {
        const QString w = withoutTrailingPunctuation(word.toLower());
        const QString plain = plainSpelling(w);
        if (t.thousandWords.contains(w)) {
            // A bare "bin" counts as one thousand. current restarts at 0 so that what follows is
            // added below the thousands: "bin beş yüz" is 1000 + 500.
            total += (current == 0 ? 1 : current) * 1000;
            current = 0;
            inNumber = true;
        } else if (t.hundredWords.contains(w)) {
            // Multiplies what was said just before, or 1 when nothing was: "yüz elli" is 100 + 50.
            current = (current == 0 ? 1 : current) * 100;
            inNumber = true;
        } else if (const auto it = t.numberWords.constFind(w); it != t.numberWords.cend()) {
            current += *it;
            inNumber = true;
        } else if (turkish && plain == QStringLiteral("bucuk")) {
            // "iki buçuk" and "2 buçuk" are 2.5.
            if (inNumber) {
                fraction += 0.5;
            } else if (const auto before
                = out.isEmpty() ? std::nullopt : parseLocalizedNumber(out.constLast(), language)) {
                // Digits typed by the user are ordinary words to this loop and already stand in
                // out, so the half is added to the last word there: "2 buçuk" becomes "2,5".
                out.last() = written(*before + 0.5);
            } else {
                out.append(word);
            }
        } else if (turkish
            && (plain == QStringLiteral("yarim") || plain == QStringLiteral("ceyrek"))) {
            // A half or a quarter is a number of its own, so one still open is written out first.
            flush();
            out.append(written(plain == QStringLiteral("yarim") ? 0.5 : 0.25));
        } else if (const auto each = turkish ? distributiveNumber(w) : std::nullopt) {
            // "beşer", "on beşer": the number, then the marker that makes it a unit price.
            current += *each;
            inNumber = true;
            // The number has to be written before the marker, since the line pattern expects "er"
            // after the price: "on beşer" becomes "15 er".
            flush();
            out.append(QStringLiteral("er"));
        } else {
            flush();
            // The word goes out as it came, with its capitals and punctuation, because
            // extractCustomerName needs both.
            out.append(word);
        }
    }
    flush();
    return out.join(QLatin1Char(' '));
}

// Expects number words already turned into digits: only a leading digit is recognised as a number,
// so in raw text "iki" would be taken as part of the name.
std::optional<QString> extractCustomerName(const QString &text, VoiceLanguage language)
{
    const LanguageTables &t = tablesOf(language);
    const bool turkish = language == VoiceLanguage::turkish;
    QStringList taken;
    // The suffixes may already be gone when the parser calls this. A second pass changes nothing,
    // and a direct caller needs it.
    for (const QString &word : wordsOf(withoutCaseSuffixes(text, language))) {
        const QString bare = withoutTrailingPunctuation(word);
        // The Turkish rule turns "HANIM" into "hanım", the spelling in the table.
        const QString lower = turkish ? toTurkishLowerCase(bare) : bare.toLower();
        if (taken.size() >= 3 || bare.isEmpty() || beginsWithDigit(bare)
            || t.unitWords.contains(lower) || t.unitPriceMarkers.contains(lower))
            break;
        if (turkish && addressWords().contains(lower)) {
            // "Ahmet Bey", "Emine teyze": the word of address ends the name.
            if (!taken.isEmpty())
                break;
            // A word of address before any name is skipped, not taken as the end, so a name after
            // it is still found.
            continue;
        }
        if (turkish && (t.commandWords.contains(lower) || paymentVerbs().contains(lower)))
            break;
        // The word is kept without its punctuation but in its own case; the title casing comes at
        // the end.
        taken.append(bare);
        if (bare.size() < word.size())
            break; // "Mert, 2 ekmek": the comma closes the name
    }
    if (taken.isEmpty())
        return std::nullopt;
    const QString name = taken.join(QLatin1Char(' ')).trimmed();
    if (name.size() < 2)
        return std::nullopt;
    return titleCaseForLanguage(name, language);
}

QString withoutCaseSuffixes(const QString &text, VoiceLanguage language)
{
    static const Re apostrophes(QStringLiteral("[’‘`´ʼ]"));
    QString t = text;
    // Speech engines and keyboards produce different apostrophes. With a single form, the two
    // patterns below need to look for just one.
    t.replace(apostrophes, QStringLiteral("'"));
    if (language != VoiceLanguage::turkish)
        return t;
    // "5'er" keeps its suffix as a word ("5 er": five each); "Mert'e" and "Bey'e" lose it.
    static const Re afterDigit(QStringLiteral("(\\d)'(?=[%1])").arg(letterClass),
        Re::CaseInsensitiveOption | Re::UseUnicodePropertiesOption);
    // Looks for a letter before the apostrophe, so numbers are left to the pattern above. The
    // suffix may be empty, which also removes a bare apostrophe at a word's end.
    static const Re afterLetter(QStringLiteral("(?<=\\p{L})'\\p{L}*"));
    t.replace(afterDigit, QStringLiteral("\\1 "));
    t.replace(afterLetter, QString());
    return t;
}

QString toTurkishLowerCase(const QString &text)
{
    QString t = text;
    // Both replacements must come before toLower, whose general rule would turn "I" into "i" and
    // "İ" into an "i" with a combining dot.
    t.replace(QChar(0x0130), QLatin1Char('i'));
    t.replace(QLatin1Char('I'), QChar(0x0131));
    return t.toLower();
}

QString toTurkishUpperCase(const QString &text)
{
    QString t = text;
    // Only "i" needs help: the general rule already turns "ı" into "I". So "kilo" becomes "KİLO"
    // and "kırk" becomes "KIRK".
    t.replace(QLatin1Char('i'), QChar(0x0130));
    return t.toUpper();
}

QString turkishTitleCase(const QString &text)
{
    if (text.trimmed().isEmpty())
        return text;
    // Empty pieces are kept, so runs of spaces survive the split and the join.
    QStringList pieces = text.split(QLatin1Char(' '));
    for (QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
        // The first character is measured as a grapheme, so a letter followed by combining marks
        // is upper-cased as one. The lower limit of 1 covers a finder that reports no boundary
        // (-1). "İNCİR" becomes "İncir", "ıspanak" becomes "Ispanak".
        const qsizetype firstEnd = qMax<qsizetype>(1, graphemes.toNextBoundary());
        piece = toTurkishUpperCase(piece.left(firstEnd)) + toTurkishLowerCase(piece.mid(firstEnd));
    }
    return pieces.join(QLatin1Char(' '));
}

QString titleCaseForLanguage(const QString &text, VoiceLanguage language)
{
    return language == VoiceLanguage::english ? text.trimmed() : turkishTitleCase(text);
}

} // namespace kp
