// The rules of the photo review's rows and checks: confidence bands, field texts and filters,
// edits, the add dialog's line and the reasons a record cannot be saved yet.

#include "features/smart_entry/ocr_review_rules.h"

#include "core/translation_service.h"
#include "core/utils/money_input_cases.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kp::test {
namespace {

TEST(OcrReviewRules, ConfidenceBandsMeetAtTheirEdges)
{
    const struct
    {
        double confidence;
        ConfidenceBand band;
        const char *text;
    } cases[] = {
        { 0.71, ConfidenceBand::high, "71%" },
        { 0.7, ConfidenceBand::medium, "70%" },
        { 0.705, ConfidenceBand::high, "70%" },
        { 0.4, ConfidenceBand::medium, "40%" },
        { 0.39, ConfidenceBand::low, "39%" },
        { 1.0, ConfidenceBand::high, "100%" },
        { std::nan(""), ConfidenceBand::low, "0%" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(confidenceBand(c.confidence), c.band) << c.confidence;
        EXPECT_EQ(confidenceText(c.confidence), QString::fromLatin1(c.text)) << c.confidence;
    }
}

TEST(OcrReviewRules, FieldsShowAndFilterTheirText)
{
    // A whole quantity shows no decimals and a fractional one shows two after a dot, while a price
    // uses a comma.
    EXPECT_EQ(reviewQuantityText(2), QStringLiteral("2"));
    EXPECT_EQ(reviewQuantityText(1.5), QStringLiteral("1.50"));
    EXPECT_EQ(reviewPriceText(10), QStringLiteral("10,00")) << "as every money field holds it";
    EXPECT_EQ(filterReviewQuantity(QStringLiteral("12a")), QStringLiteral("12"));
    EXPECT_EQ(filterReviewQuantity(QStringLiteral("0.5")), QStringLiteral("0.5"));
    // The text ends before the second dot, so what is left can still be read as one number.
    EXPECT_EQ(filterReviewQuantity(QStringLiteral("1.2.3")), QStringLiteral("1.2"));
    // A price keeps its marks as typed (a cut "1.234" once became ₺1,23 of a ₺1.234 line).
    EXPECT_EQ(filterReviewPrice(QStringLiteral("1.234")), QStringLiteral("1.234"));
    // The group dot and the decimal comma both stay, because reading the amount depends on them;
    // only the space and the letters go.
    EXPECT_EQ(filterReviewPrice(QStringLiteral("1.250,50 TL")), QStringLiteral("1.250,50"));
    EXPECT_EQ(filterReviewPrice(QStringLiteral("abc")), QString());
    EXPECT_EQ(readReviewNumber(QStringLiteral("0.5")), std::optional(0.5));
    // The quantity reader knows only the dot as decimal mark. A comma gives no value at all rather
    // than a silent 1.
    EXPECT_EQ(readReviewNumber(QStringLiteral("1,5")), std::nullopt);
    EXPECT_EQ(readReviewNumber(QString()), std::nullopt);
}

TEST(OcrReviewRules, AnEditKeepsWhatItCannotReadAndNeedsAName)
{
    const VoiceParseLine line { 2, QStringLiteral("Süt"), 30, 0.82, QStringLiteral("lt"),
        QStringLiteral("2 lt süt 60") };
    // Three outcomes in one call: the quantity is replaced, the name is trimmed and the unreadable
    // price falls back to the old 30. The remaining members must come through unchanged.
    const auto edited = editedReviewLine(
        line, QStringLiteral("3"), QStringLiteral("  Süt 1L "), QStringLiteral("x"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited,
        (VoiceParseLine { 3, QStringLiteral("Süt 1L"), 30, 0.82, QStringLiteral("lt"),
            QStringLiteral("2 lt süt 60") }));
    // An emptied name changes nothing, not even the price typed with it.
    EXPECT_FALSE(
        editedReviewLine(line, QStringLiteral("3"), QStringLiteral(" "), QStringLiteral("45")));
    // An emptied quantity keeps the old one.
    EXPECT_DOUBLE_EQ(
        editedReviewLine(line, QString(), QStringLiteral("Süt"), QStringLiteral("45"))->quantity,
        2);
}

TEST(OcrReviewRules, TheAddDialogTakesANamePriceAndQuantityAboveZero)
{
    // An empty quantity counts as 1 here, where an edit would keep the line's old quantity.
    const auto plain = manualLineFrom(QStringLiteral(" Ekmek "), QString(), QStringLiteral("7.5"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, QStringLiteral("Ekmek"));
    EXPECT_DOUBLE_EQ(plain->quantity, 1);
    EXPECT_DOUBLE_EQ(plain->price, 7.5);
    EXPECT_FALSE(manualLineFrom(QString(), QStringLiteral("1"), QStringLiteral("5")));
    EXPECT_FALSE(manualLineFrom(QStringLiteral("Ekmek"), QStringLiteral("1"), QStringLiteral("0")));
    EXPECT_DOUBLE_EQ(
        manualLineFrom(QStringLiteral("Ekmek"), QStringLiteral("1"), QStringLiteral("5,5"))->price,
        5.5)
        << "a Turkish decimal comma";
    // A dot followed by three digits groups thousands, so this is 1250, while the "7.5" above is a
    // decimal.
    EXPECT_DOUBLE_EQ(
        manualLineFrom(QStringLiteral("Ekmek"), QStringLiteral("1"), QStringLiteral("1.250"))
            ->price,
        1250);
    // With no earlier price to fall back on, an unreadable one refuses the whole line.
    EXPECT_FALSE(
        manualLineFrom(QStringLiteral("Ekmek"), QStringLiteral("1"), QStringLiteral("5,,5")));
    // A typed zero is refused, although an empty quantity is accepted as 1.
    EXPECT_FALSE(manualLineFrom(QStringLiteral("Ekmek"), QStringLiteral("0"), QStringLiteral("5")));
}

TEST(OcrReviewRules, ARecordNeedsItsCustomerThenPricedAndCountedLines)
{
    const VoiceParseLine good { 1, QStringLiteral("Çay"), 40 };
    // Used twice in one case below, so the message has to count the unpriced lines and say 2.
    const VoiceParseLine free { 1, QStringLiteral("Ekmek 2"), 0, 0.3 };
    const VoiceParseLine none { 0, QStringLiteral("Şeker"), 25 };
    const struct
    {
        // Decides which customer input counts: when true, a typed name does not replace a chosen
        // customer, as the second case shows.
        bool registered;
        bool hasCustomer;
        const char *typed;
        QList<VoiceParseLine> lines;
        // No value means that the record can be saved.
        std::optional<QString> problem;
    } cases[] = {
        { false, false, "  ", { good }, QStringLiteral("Lütfen müşteri adı girin") },
        { true, false, "Ayşe", { good }, QStringLiteral("Lütfen bir müşteri seçin") },
        { true, true, "", {}, QStringLiteral("En az bir ürün eklemelisiniz") },
        { false, false, "Ayşe", { good, free, free },
            QStringLiteral("2 ürünün fiyatı 0. Lütfen düzeltin.") },
        { true, true, "", { good, none }, QStringLiteral("1 ürünün miktarı 0. Lütfen düzeltin.") },
        { false, false, "Ayşe", { good }, std::nullopt },
        { true, true, "", { good }, std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            reviewRecordProblem(c.registered, c.hasCustomer, QString::fromUtf8(c.typed), c.lines),
            c.problem)
            << c.typed;
}

TEST(OcrReviewRules, AnEditedPriceReadsTheMoneyTableAndARefusedOneKeepsTheOld)
{
    const VoiceParseLine line { 2, QStringLiteral("Süt"), 30 };
    for (const test::MoneyInputCase &c : test::kMoneyInputCases) {
        // The language is set before the text is read, because the table gives its expected amount
        // per language.
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(c.language));
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // The text passes through the field's filter first, so filter and reader are checked
        // together, as typing would use them.
        const QString typed = filterReviewPrice(QString::fromUtf8(c.typed));
        const auto edited = editedReviewLine(line, QString(), QStringLiteral("Süt"), typed);
        ASSERT_TRUE(edited);
        // A refused amount leaves the line's own 30, which is why the fallback repeats that
        // number.
        EXPECT_EQ(edited->price, c.amount.value_or(30));
        const auto added = manualLineFrom(QStringLiteral("Süt"), QString(), typed);
        // Comparing optionals covers both outcomes: the same amount when the text is read, and no
        // line when it is refused.
        EXPECT_EQ(added ? std::optional(added->price) : std::nullopt, c.amount);
    }
    // The translation service is shared by the whole process, so the language set by the last case
    // would otherwise reach later tests.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

} // namespace
} // namespace kp::test
