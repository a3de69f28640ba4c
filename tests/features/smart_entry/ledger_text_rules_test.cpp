// The on-device reading of spoken ledger sentences: every example the rules are built around,
// as one table, and the helpers on their own (numbers as written and as spoken, units, names,
// Turkish letter case).

#include "features/smart_entry/ledger_text_rules.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kp::test {
namespace {

constexpr auto tr = VoiceLanguage::turkish;
constexpr auto en = VoiceLanguage::english;

struct Line
{
    double quantity;
    const char *name;
    const char *unit;
    double unitPrice;
    double total;
    double confidence;
};

struct SentenceCase
{
    VoiceLanguage language;
    const char *sentence;
    const char *customer; // nullptr: none
    std::vector<Line> lines;
};

TEST(LedgerTextRules, ReadsEverySentenceOfTheTable)
{
    const SentenceCase cases[] = {
        { tr, "2 kilo domates 30 lira", nullptr, { { 2, "Domates", "kg", 15, 30, 0.7 } } },
        { tr, "3 ekmek tanesi 10 lira", nullptr, { { 3, "Ekmek", "adet", 10, 30, 0.75 } } },
        { tr, "iki kilo elma otuz lira", nullptr, { { 2, "Elma", "kg", 15, 30, 0.7 } } },
        { tr, "2 kilo elma 30 lira", nullptr, { { 2, "Elma", "kg", 15, 30, 0.7 } } },
        { tr, "2 düzine yumurta 60 lira", nullptr, { { 2, "Yumurta", "adet", 30, 60, 0.7 } } },
        { tr, "500 lira yaz", nullptr, { { 1, "Veresiye", "adet", 500, 500, 0.7 } } },
        { tr, "500 lira ekmek", nullptr, { { 500, "Ekmek", "adet", 0, 0, 0.4 } } },
        { tr, "komşu 2 ekmek", "Komşu", { { 2, "Ekmek", "adet", 0, 0, 0.4 } } },
        { tr, "2 55 30 lira", nullptr, { { 2, "55 30", "adet", 0, 0, 0.4 } } },
        { tr, "2 makarna", nullptr, { { 2, "Makarna", "adet", 0, 0, 0.4 } } },
        { tr, "Mehmet iki ekmek on beş lira", "Mehmet", { { 2, "Ekmek", "adet", 7.5, 15, 0.7 } } },
        { tr, "Ahmet Yılmaz 2 kilo domates 30 lira", "Ahmet Yılmaz",
            { { 2, "Domates", "kg", 15, 30, 0.7 } } },
        { tr, "2 kilo domates 30 lira, 3 ekmek tanesi 10 lira", nullptr,
            { { 2, "Domates", "kg", 15, 30, 0.7 }, { 3, "Ekmek", "adet", 10, 30, 0.75 } } },
        { tr, "1.500 lira yaz", nullptr, { { 1, "Veresiye", "adet", 1500, 1500, 0.7 } } },
        { tr, "a 2 ekmek", nullptr, { { 2, "Ekmek", "adet", 0, 0, 0.4 } } },
        { tr, "", nullptr, {} },
        { tr, "merhaba", "Merhaba", {} },
        { en, "2 boxes apples 3 dollars each", nullptr, { { 2, "apples", "kutu", 3, 6, 0.75 } } },
        { en, "2 kg apples $10", nullptr, { { 2, "apples", "kg", 5, 10, 0.7 } } },
        { en, "two kg apples ten dollars", nullptr, { { 2, "apples", "kg", 5, 10, 0.7 } } },
        { en, "500 dollars", nullptr, { { 1, "Veresiye", "adet", 500, 500, 0.7 } } },
        { en, "500 dollars add", nullptr, { { 500, "dollars add", "adet", 0, 0, 0.4 } } },
        { en, "", nullptr, {} },
    };
    for (const SentenceCase &c : cases) {
        SCOPED_TRACE(c.sentence);
        const VoiceParseResult r
            = parseLedgerTextWithRules(QString::fromUtf8(c.sentence), c.language);
        if (c.customer)
            EXPECT_EQ(r.customerName, std::optional(QString::fromUtf8(c.customer)));
        else
            EXPECT_EQ(r.customerName, std::nullopt);
        ASSERT_EQ(r.items.size(), qsizetype(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const VoiceParsedItem &got = r.items[qsizetype(i)];
            const Line &want = c.lines[i];
            EXPECT_DOUBLE_EQ(got.quantity, want.quantity) << i;
            EXPECT_EQ(got.productName, QString::fromUtf8(want.name)) << i;
            EXPECT_EQ(got.unit, QString::fromUtf8(want.unit)) << i;
            EXPECT_DOUBLE_EQ(got.unitPrice, want.unitPrice) << i;
            EXPECT_DOUBLE_EQ(got.totalPrice, want.total) << i;
            EXPECT_DOUBLE_EQ(got.confidence, want.confidence) << i;
        }
    }
}

TEST(LedgerTextRules, ReadsNumbersAsWrittenInEachLanguage)
{
    struct Case
    {
        VoiceLanguage language;
        const char *token;
        std::optional<double> value;
    };
    const Case cases[] = {
        { tr, "1.500", 1500 },
        { tr, "1.250", 1250 },
        { tr, "1,250", 1.25 },
        { tr, "1.5", 1.5 },
        { tr, "2,5", 2.5 },
        { tr, "1.234,5", 1234.5 },
        { tr, " 42 ", 42 },
        { en, "1,250", 1250 },
        { en, "1,500", 1500 },
        { en, "2.5", 2.5 },
        { tr, "", std::nullopt },
        { tr, "abc", std::nullopt },
        { tr, "inf", std::nullopt },
        { en, "nan", std::nullopt },
        // Too large for a double: not a number for the rules rather than infinity.
        { tr, "1e999", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseLocalizedNumber(QString::fromUtf8(c.token), c.language), c.value) << c.token;

    const QString huge = QStringLiteral("9").repeated(400);
    EXPECT_EQ(parseLocalizedNumber(huge, tr), std::nullopt);
    // A quantity too large for a double is no quantity: the line is read without it (the rules'
    // quantity of 1) instead of with an infinite total.
    const VoiceParseResult r
        = parseLedgerTextWithRules(huge + QStringLiteral(" ekmek 30 lira"), tr);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_DOUBLE_EQ(r.items[0].quantity, 1);
    EXPECT_EQ(r.items[0].productName, QStringLiteral("Ekmek 30"));
    EXPECT_TRUE(std::isfinite(r.total()));
}

TEST(LedgerTextRules, WritesSpokenNumbersInDigits)
{
    struct Case
    {
        VoiceLanguage language;
        const char *text;
        const char *digits;
    };
    const Case cases[] = {
        { tr, "iki yüz elli", "250" },
        { tr, "bin beş yüz", "1500" },
        { tr, "iki bin", "2000" },
        { tr, "yüz", "100" },
        { tr, "Mehmet iki ekmek on beş lira", "Mehmet 2 ekmek 15 lira" },
        { tr, "üç, dört", "7" },
        { tr, "dokuz yüz doksan dokuz bin", "999000" },
        { en, "two hundred fifty", "250" },
        { en, "one thousand two hundred", "1200" },
        { en, "twelve apples", "12 apples" },
        { tr, "  ", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            parseNumberWords(QString::fromUtf8(c.text), c.language), QString::fromUtf8(c.digits))
            << c.text;
}

TEST(LedgerTextRules, NormalisesUnitWords)
{
    const std::pair<std::optional<QString>, const char *> cases[] = {
        { std::nullopt, "adet" },
        { QStringLiteral("  "), "adet" },
        { QStringLiteral("kilo"), "kg" },
        { QStringLiteral("Kilo"), "kg" },
        { QStringLiteral("Kg"), "kg" },
        { QStringLiteral("poşet"), "torba" },
        { QStringLiteral("boxes"), "kutu" },
        { QStringLiteral("sise"), "şişe" },
        { QStringLiteral("çuval"), "çuval" },
        { QStringLiteral("demet"), "demet" },
        { QStringLiteral("düzine"), "adet" },
        { QStringLiteral("sandık"), "adet" },
    };
    for (const auto &[word, code] : cases)
        EXPECT_EQ(normalizeUnit(word), QString::fromUtf8(code)) << word.value_or("none");
    EXPECT_EQ(voiceUnitCodes().size(), 12);
    EXPECT_EQ(voiceUnitLabel(QStringLiteral("gr")), QStringLiteral("Gram"));
}

TEST(LedgerTextRules, CleansProductNamesAndFindsTheCustomer)
{
    EXPECT_EQ(cleanProductName(QStringLiteral("kilo taze domates, tanesi!"), tr),
        QStringLiteral("Taze Domates"));
    // Whole words only: "m" inside "domates" and "tl" inside "atlas" stay.
    EXPECT_EQ(
        cleanProductName(QStringLiteral("domates atlas"), tr), QStringLiteral("Domates Atlas"));
    EXPECT_EQ(
        cleanProductName(QStringLiteral("  Red   apples "), en), QStringLiteral("Red apples"));

    const std::pair<const char *, const char *> names[] = {
        { "Ahmet Yılmaz 2 kilo", "Ahmet Yılmaz" },
        { "ali veli deli mehmet 2 ekmek", "Ali Veli Deli" },
        { "ismail kilo domates", "İsmail" },
        { "2 ekmek", nullptr },
        { "a 2 ekmek", nullptr },
    };
    for (const auto &[text, name] : names)
        EXPECT_EQ(extractCustomerName(QString::fromUtf8(text), tr),
            name ? std::optional(QString::fromUtf8(name)) : std::nullopt)
            << text;
    EXPECT_EQ(extractCustomerName(QStringLiteral("john smith 2 kg apples"), en),
        std::optional(QStringLiteral("john smith")));
}

TEST(LedgerTextRules, TurkishLetterCase)
{
    EXPECT_EQ(toTurkishLowerCase(QStringLiteral("IĞDIR İZMİR")), QStringLiteral("ığdır izmir"));
    EXPECT_EQ(toTurkishUpperCase(QStringLiteral("istanbul ılık")), QStringLiteral("İSTANBUL ILIK"));
    EXPECT_EQ(turkishTitleCase(QStringLiteral("iSMAİL  ışık")), QStringLiteral("İsmail  Işık"));
    EXPECT_EQ(turkishTitleCase(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral(" john "), en), QStringLiteral("john"));
}

} // namespace
} // namespace kp::test
