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

// Runs the rule-based ledger reader over fixed Turkish and English sentences and compares the
// customer, payment and item lines it returns with hand-written expectations. The sentence tests
// go through parseLedgerTextWithRules from end to end, while the later tests call the number,
// unit, name and letter-case helpers directly, so a failing helper shows up apart from the
// sentence that uses it. Tables hold UTF-8 literals that are decoded only at the comparison. The
// tests share nothing but constants and plain row types, so they can run in any order.
constexpr auto tr = VoiceLanguage::turkish;
constexpr auto en = VoiceLanguage::english;

// Rows fill this by position, and the last three fields are all doubles, so reordering them would
// still compile and silently change what every row means. { 2, "Domates", "kg", 15, 30, 0.7 }
// reads as 2 kg at 15 each, 30 in all.
struct Line
{
    double quantity;
    const char *name;
    const char *unit;
    // Zero here, together with a zero total, marks a line for which no price was understood.
    double unitPrice;
    double total;
    // The table uses three levels: 0.75 when the price was said per unit ("tanesi", "each"), 0.7
    // when the amount is the total or stands alone, and 0.4 when the line has no price.
    double confidence;
};

struct SentenceCase
{
    // Held per row because both languages share one table and the same digits can mean different
    // things in each.
    VoiceLanguage language;
    const char *sentence;
    const char *customer; // nullptr: none
    std::vector<Line> lines;
};

TEST(LedgerTextRules, ReadsEverySentenceOfTheTable)
{
    // The price wording decides the arithmetic. In "2 kilo domates 30 lira" the 30 is the line's
    // total, so the unit price is 30 / 2 = 15; in "3 ekmek tanesi 10 lira" the 10 is per piece, so
    // the total is 3 × 10 = 30. An amount with no product, as in "500 lira yaz", becomes one
    // "Veresiye" line of quantity 1. A customer can come without lines ("merhaba"), and an empty
    // sentence gives neither.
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
        // Names the sentence in each failure inside this pass; the index streamed below only tells
        // which line of it differed.
        SCOPED_TRACE(c.sentence);
        const VoiceParseResult r
            = parseLedgerTextWithRules(QString::fromUtf8(c.sentence), c.language);
        // The missing customer needs its own branch: QString::fromUtf8(nullptr) gives a null
        // string, and an optional holding a null string is not equal to std::nullopt.
        if (c.customer)
            EXPECT_EQ(r.customerName, std::optional(QString::fromUtf8(c.customer)));
        else
            EXPECT_EQ(r.customerName, std::nullopt);
        // Fatal on purpose, since the loop below indexes r.items by the expected count. It ends
        // the whole test, so later sentences are not tried after a wrong count. The cast matches
        // Qt's signed size to the vector's unsigned one.
        ASSERT_EQ(r.items.size(), qsizetype(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const VoiceParsedItem &got = r.items[qsizetype(i)];
            // Lines are compared by position, so the reader must return them in the order they
            // were spoken.
            const Line &want = c.lines[i];
            EXPECT_DOUBLE_EQ(got.quantity, want.quantity) << i;
            EXPECT_EQ(got.productName, QString::fromUtf8(want.name)) << i;
            EXPECT_EQ(got.unit, QString::fromUtf8(want.unit)) << i;
            EXPECT_DOUBLE_EQ(got.unitPrice, want.unitPrice) << i;
            EXPECT_DOUBLE_EQ(got.totalPrice, want.total) << i;
            // Compared as tightly as the amounts, so retuning a confidence level in the rules
            // means updating this table too.
            EXPECT_DOUBLE_EQ(got.confidence, want.confidence) << i;
        }
    }
}

// The same positional layout as Line but without a confidence: the counter sentences pin what is
// read, not how sure the reader is.
struct CounterLine
{
    double quantity;
    const char *name;
    const char *unit;
    double unitPrice;
    double total;
};

struct CounterSentence
{
    const char *sentence;
    const char *customer; // nullptr: none
    std::vector<CounterLine> lines;
    // Rows that leave this out expect no payment at all. That is different from 0, which "Nuri
    // odedi" expects: a payment was spoken of, but without an amount.
    std::optional<double> payment {};
};

// Sentences as a shop's counter says them: names with case suffixes and words of address,
// amounts in words and digits, units with and without Turkish letters, payments, typos.
TEST(LedgerTextRules, ReadsCounterSentencesAsTheShopMeansThem)
{
    // Computed rather than typed, because a rounded 3.3333 would miss the 1e-9 tolerance used for
    // unit prices. It is the price of one piece in "3 ekmek 10 lira".
    const double third = 10.0 / 3;
    // Halves and quarters enter the division: "2 buçuk kilo domates 75 lira" gives 75 / 2.5 = 30
    // per kg, and "yarım kilo peynir 200 lira" gives 200 / 0.5 = 400. The distributive forms "5
    // er", "5'er" and "beşer" state a price per piece, so 3 ekmek come to 3 × 5 = 15, while a
    // plain "10 lira" after the goods is the total. A sentence saying that money was paid yields a
    // payment and no lines, even when goods are named: "2 kilo kayısı 300 lira ödedi" expects only
    // 300. Titles such as Bey, Hanım, abi and teyze are left out of the customer.
    const CounterSentence cases[] = {
        { "Mert'e 450 lira yaz", "Mert", { { 1, "Veresiye", "adet", 450, 450 } } },
        { "Mert’e 450 lira yaz", "Mert", { { 1, "Veresiye", "adet", 450, 450 } } },
        { "Mert'e 450 lira yaz.", "Mert", { { 1, "Veresiye", "adet", 450, 450 } } },
        { "Ahmet'e 250 liralık veresiye yaz", "Ahmet", { { 1, "Veresiye", "adet", 250, 250 } } },
        { "Ayşe'nin hesabına 300 lira yaz", "Ayşe", { { 1, "Veresiye", "adet", 300, 300 } } },
        { "Ahmet Bey'e 3 ekmek 10 lira", "Ahmet", { { 3, "Ekmek", "adet", third, 10 } } },
        { "Sevgi Hanım'a 75 TL yaz", "Sevgi", { { 1, "Veresiye", "adet", 75, 75 } } },
        { "Tülay'a bin beş yüz lira yaz", "Tülay", { { 1, "Veresiye", "adet", 1500, 1500 } } },
        { "Recep'e yüz elli lira yaz", "Recep", { { 1, "Veresiye", "adet", 150, 150 } } },
        { "Orhan'a 2.500 TL veresiye", "Orhan", { { 1, "Veresiye", "adet", 2500, 2500 } } },
        { "Pınar 250 lira yazın", "Pınar", { { 1, "Veresiye", "adet", 250, 250 } } },
        { "Engin 450 lira", "Engin", { { 1, "Veresiye", "adet", 450, 450 } } },
        { "Ayşe Hanım 1.250,50 TL ödedi", "Ayşe", {}, 1250.5 },
        { "Mehmet 200 lira ödedi", "Mehmet", {}, 200 },
        { "Ali abi 500 lira yatırdı", "Ali", {}, 500 },
        { "Hüseyin'den 1000 lira tahsilat", "Hüseyin", {}, 1000 },
        { "Songül abla 2 kilo kayısı 300 lira ödedi", "Songül", {}, 300 },
        { "Nuri odedi", "Nuri", {}, 0 },
        { "Emine teyze yarım kilo peynir 200 lira", "Emine",
            { { 0.5, "Peynir", "kg", 400, 200 } } },
        { "Veli çeyrek kilo kaşar 90 lira", "Veli", { { 0.25, "Kaşar", "kg", 360, 90 } } },
        { "Selin 2 buçuk kilo domates 75 lira", "Selin", { { 2.5, "Domates", "kg", 30, 75 } } },
        { "Selin iki buçuk kilo domates yetmiş beş lira", "Selin",
            { { 2.5, "Domates", "kg", 30, 75 } } },
        { "Kerem 3,5 kilo kiraz 350 lira", "Kerem", { { 3.5, "Kiraz", "kg", 100, 350 } } },
        { "Filiz 1,5 kilo et 675 lira", "Filiz", { { 1.5, "Et", "kg", 450, 675 } } },
        { "Kemal 3 ekmek 5 er lira", "Kemal", { { 3, "Ekmek", "adet", 5, 15 } } },
        { "Kemal 3 ekmek 5'er lira", "Kemal", { { 3, "Ekmek", "adet", 5, 15 } } },
        { "Kemal abi 3 ekmek beşer lira", "Kemal", { { 3, "Ekmek", "adet", 5, 15 } } },
        { "Ahmet'e 3 ekmek onar lira", "Ahmet", { { 3, "Ekmek", "adet", 10, 30 } } },
        { "Sema 4 simit on beşer lira", "Sema", { { 4, "Simit", "adet", 15, 60 } } },
        { "Emre 5 ekmek tanesi 10 lira", "Emre", { { 5, "Ekmek", "adet", 10, 50 } } },
        { "Murat'ın 5 tane yumurta tanesi 6 lira", "Murat", { { 5, "Yumurta", "adet", 6, 30 } } },
        { "Nazlı 2 kilo peynir kilosu 240 lira", "Nazlı", { { 2, "Peynir", "kg", 240, 480 } } },
        { "Burak 3 litre süt litresi 35 lira", "Burak", { { 3, "Süt", "lt", 35, 105 } } },
        { "Hasan amca 2 cuval un 1.800 lira", "Hasan", { { 2, "Un", "çuval", 900, 1800 } } },
        { "Halil dayı 1 çuval çimento 250 lira", "Halil", { { 1, "Çimento", "çuval", 250, 250 } } },
        { "Fatma 4 sise su 7,50 lira", "Fatma", { { 4, "Su", "şişe", 1.875, 7.5 } } },
        { "Kadir 6 şişe kola 150 lira", "Kadir", { { 6, "Kola", "şişe", 25, 150 } } },
        { "İsmail 2 poset ekmek 30 lira", "İsmail", { { 2, "Ekmek", "torba", 15, 30 } } },
        { "Hakan 1 torba patates 120 lira", "Hakan", { { 1, "Patates", "torba", 120, 120 } } },
        { "Yasin 3 koli su 270 lira", "Yasin", { { 3, "Su", "koli", 90, 270 } } },
        { "Gül teyze 1 kutu çay 180 lira", "Gül", { { 1, "Çay", "kutu", 180, 180 } } },
        { "Zeynep'e 2 paket makarna 40 lira", "Zeynep", { { 2, "Makarna", "paket", 20, 40 } } },
        { "Ümit 500 gram lokum 150 lira", "Ümit", { { 500, "Lokum", "gr", 0.3, 150 } } },
        { "Gökhan 2 metre hortum 80 lira", "Gökhan", { { 2, "Hortum", "mt", 40, 80 } } },
        { "Leyla 1 demet maydanoz 15 lira", "Leyla", { { 1, "Maydanoz", "demet", 15, 15 } } },
        { "Esra 2 düzine yumurta 120 lira", "Esra", { { 2, "Yumurta", "adet", 60, 120 } } },
        { "Yusuf 2 çift çorap 100 lira", "Yusuf", { { 2, "Çorap", "adet", 50, 100 } } },
        { "Berk 12 tane yumurta 48 lira", "Berk", { { 12, "Yumurta", "adet", 4, 48 } } },
        { "Osman 1 kilo kıyma 450 TL yaz", "Osman", { { 1, "Kıyma", "kg", 450, 450 } } },
        { "Tarık Bey 2 kilo kahve 1.200 lira", "Tarık", { { 2, "Kahve", "kg", 600, 1200 } } },
        { "Aslı 2 kilo fındık 800 lira yaz", "Aslı", { { 2, "Fındık", "kg", 400, 800 } } },
        { "Oya'ya 2 kilo elma 50 TL yaz", "Oya", { { 2, "Elma", "kg", 25, 50 } } },
        { "Nur hanım iki kilo elma otuz lira", "Nur", { { 2, "Elma", "kg", 15, 30 } } },
        { "Melek 2 KİLO ŞEKER 90 LİRA", "Melek", { { 2, "Şeker", "kg", 45, 90 } } },
        { "Mert 3 ekmek 10 lira aldı", "Mert", { { 3, "Ekmek", "adet", third, 10 } } },
        { "Cem 3 simit 22 lira", "Cem", { { 3, "Simit", "adet", 22.0 / 3, 22 } } },
        { "Can 3 pide 100 lira", "Can", { { 3, "Pide", "adet", 100.0 / 3, 100 } } },
        { "Ece 4 poğaça 7,50 lira", "Ece", { { 4, "Poğaça", "adet", 1.875, 7.5 } } },
        // Typos stay in the product's name, for the product matcher to find.
        { "Ramazan 10 kilo pirinc 600 lira", "Ramazan", { { 10, "Pirinc", "kg", 60, 600 } } },
        { "Sibel 2 kilo domatez 40 lira", "Sibel", { { 2, "Domatez", "kg", 20, 40 } } },
        { "Serkan 2 kilo domates 30 lira, 3 ekmek tanesi 10 lira", "Serkan",
            { { 2, "Domates", "kg", 15, 30 }, { 3, "Ekmek", "adet", 10, 30 } } },
        { "Bayram 3 ekmek", "Bayram", { { 3, "Ekmek", "adet", 0, 0 } } },
    };
    for (const CounterSentence &c : cases) {
        SCOPED_TRACE(c.sentence);
        const VoiceParseResult r = parseLedgerTextWithRules(QString::fromUtf8(c.sentence), tr);
        // Comparing whole optionals covers both directions: a customer that was missed, and one
        // invented where the row has none.
        EXPECT_EQ(r.customerName,
            c.customer ? std::optional(QString::fromUtf8(c.customer)) : std::nullopt);
        // Exact equality is enough here because each expected payment, 1250.5 included, has an
        // exact binary form.
        EXPECT_EQ(r.paymentAmount, c.payment);
        // Payment rows have an empty line list, so for them this check is the whole proof that no
        // goods were recorded.
        ASSERT_EQ(r.items.size(), qsizetype(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const VoiceParsedItem &got = r.items[qsizetype(i)];
            const CounterLine &want = c.lines[i];
            EXPECT_DOUBLE_EQ(got.quantity, want.quantity) << i;
            EXPECT_EQ(got.productName, QString::fromUtf8(want.name)) << i;
            EXPECT_EQ(got.unit, QString::fromUtf8(want.unit)) << i;
            // Many unit prices are quotients such as 22 / 3, so a small absolute tolerance allows
            // for another order of rounding. The total stays under the stricter comparison.
            EXPECT_NEAR(got.unitPrice, want.unitPrice, 1e-9) << i;
            EXPECT_DOUBLE_EQ(got.totalPrice, want.total) << i;
        }
    }
}

// Guards the split between unit and product in English: "2 kilo apples" must give the unit "kg"
// and the name "apples", with no "kilo" left in the name.
TEST(LedgerTextRules, EnglishUnitWordsStayOutOfTheName)
{
    const SentenceCase cases[] = {
        { en, "2 kilo apples 10 dollars", nullptr, { { 2, "apples", "kg", 5, 10, 0.7 } } },
        { en, "3 kilos rice 9 dollars", nullptr, { { 3, "rice", "kg", 3, 9, 0.7 } } },
    };
    // Only name, unit and total are compared; the customer, quantity, unit price and confidence in
    // these rows are not looked at.
    for (const SentenceCase &c : cases) {
        SCOPED_TRACE(c.sentence);
        const VoiceParseResult r
            = parseLedgerTextWithRules(QString::fromUtf8(c.sentence), c.language);
        // Must hold before items[0] is touched, because QList does not allow indexing past its
        // end. Each row therefore describes exactly one line.
        ASSERT_EQ(r.items.size(), 1);
        EXPECT_EQ(r.items[0].productName, QString::fromUtf8(c.lines[0].name));
        EXPECT_EQ(r.items[0].unit, QString::fromUtf8(c.lines[0].unit));
        EXPECT_DOUBLE_EQ(r.items[0].totalPrice, c.lines[0].total);
    }
}

// Covers single tokens, where the separators depend on the language, and then numbers that no
// double can hold.
TEST(LedgerTextRules, ReadsNumbersAsWrittenInEachLanguage)
{
    struct Case
    {
        VoiceLanguage language;
        const char *token;
        // Empty means the token must be refused, not read as zero.
        std::optional<double> value;
    };
    // The same token can differ a thousandfold: "1,250" is 1.25 in Turkish, where the comma marks
    // decimals, and 1250 in English, where it groups thousands. A Turkish dot is read by what
    // follows it: "1.500" is 1500, but "1.5" stays 1.5. With both marks, "1.234,5" drops the dot
    // and gives 1234.5. The words "inf" and "nan" are listed because common text-to-double
    // conversions accept them, and either would spoil later sums.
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

    // Four hundred nines pass the largest double, about 1.8e308, with plain digits alone, so
    // overflow is tried without the exponent form used in the table.
    const QString huge = QStringLiteral("9").repeated(400);
    EXPECT_EQ(parseLocalizedNumber(huge, tr), std::nullopt);
    // A quantity too large for a double is no quantity: the line is read without it (the rules'
    // quantity of 1) instead of with an infinite total.
    const VoiceParseResult r
        = parseLedgerTextWithRules(huge + QStringLiteral(" ekmek 30 lira"), tr);
    ASSERT_EQ(r.items.size(), 1);
    EXPECT_DOUBLE_EQ(r.items[0].quantity, 1);
    EXPECT_EQ(r.items[0].productName, QStringLiteral("Ekmek 30"));
    // isfinite rejects NaN as well as infinity, so neither kind of bad quantity can reach the sum
    // unnoticed.
    EXPECT_TRUE(std::isfinite(r.total()));
}

// The result is compared as text, so it must be plain digits without grouping marks, and words
// that are not numbers must come through with their spelling and case unchanged.
TEST(LedgerTextRules, WritesSpokenNumbersInDigits)
{
    struct Case
    {
        VoiceLanguage language;
        const char *text;
        const char *digits;
    };
    // Hundreds and thousands multiply what came before them and count as one when nothing did:
    // "bin beş yüz" is 1000 + 5 × 100 = 1500, and "dokuz yüz doksan dokuz bin" is (900 + 90 + 9) ×
    // 1000 = 999000. Neighbouring number words form one number even across a comma, so "üç, dört"
    // gives 7. A blank text gives an empty string, not a zero.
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
    // "adet" is the fallback for a missing, blank or unknown word ("sandık"), so a caller always
    // gets a usable code. Lookup ignores case and accepts spellings without Turkish letters:
    // "Cuval" gives "çuval", and "poşet" and "poset" both give "torba". English words also map to
    // the Turkish codes, as "boxes" does to "kutu".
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
        { QStringLiteral("Cuval"), "çuval" },
        { QStringLiteral("poset"), "torba" },
        { QStringLiteral("demet"), "demet" },
        { QStringLiteral("düzine"), "adet" },
        { QStringLiteral("sandık"), "adet" },
    };
    for (const auto &[word, code] : cases)
        EXPECT_EQ(normalizeUnit(word), QString::fromUtf8(code)) << word.value_or("none");
    // Pins the size of the code list, so adding or dropping a unit has to be done knowingly. The
    // sentence tables above also expect twelve different codes between them.
    EXPECT_EQ(voiceUnitCodes().size(), 12);
    EXPECT_EQ(voiceUnitLabel(QStringLiteral("gr")), QStringLiteral("Gram"));
}

TEST(LedgerTextRules, CleansProductNamesAndFindsTheCustomer)
{
    // The unit word, the per-piece word and the punctuation all go, and what remains is
    // title-cased in Turkish.
    EXPECT_EQ(cleanProductName(QStringLiteral("kilo taze domates, tanesi!"), tr),
        QStringLiteral("Taze Domates"));
    // Whole words only: "m" inside "domates" and "tl" inside "atlas" stay.
    EXPECT_EQ(
        cleanProductName(QStringLiteral("domates atlas"), tr), QStringLiteral("Domates Atlas"));
    // In English the spaces are trimmed and collapsed but the letters stay as spoken: "Red" keeps
    // its capital and "apples" does not gain one.
    EXPECT_EQ(
        cleanProductName(QStringLiteral("  Red   apples "), en), QStringLiteral("Red apples"));

    // The name is taken from the start of the sentence up to a number or a unit word, and holds at
    // most three words: "ali veli deli mehmet" stops at "Ali Veli Deli". A sentence that opens
    // with a number has no customer, and a single letter such as "a" is too short to be one.
    // "ismail" must gain a dotted capital İ.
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
    // English names keep the case they were spoken in, unlike the Turkish rows above.
    EXPECT_EQ(extractCustomerName(QStringLiteral("john smith 2 kg apples"), en),
        std::optional(QStringLiteral("john smith")));
}

TEST(LedgerTextRules, TurkishLetterCase)
{
    EXPECT_EQ(toTurkishLowerCase(QStringLiteral("IĞDIR İZMİR")), QStringLiteral("ığdır izmir"));
    EXPECT_EQ(toTurkishUpperCase(QStringLiteral("istanbul ılık")), QStringLiteral("İSTANBUL ILIK"));
    // Letters after the first are lowered too, and the double space survives, so this function
    // changes case only and does not tidy spacing.
    EXPECT_EQ(turkishTitleCase(QStringLiteral("iSMAİL  ışık")), QStringLiteral("İsmail  Işık"));
    EXPECT_EQ(turkishTitleCase(QStringLiteral("   ")), QStringLiteral("   "));
    // The English path trims the ends and leaves the case alone, so "john" stays lower-case.
    EXPECT_EQ(titleCaseForLanguage(QStringLiteral(" john "), en), QStringLiteral("john"));
}

} // namespace
} // namespace kp::test
