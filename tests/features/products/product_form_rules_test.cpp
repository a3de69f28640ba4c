// The product forms' field checks and readings, as tables.

#include "core/translation_service.h"
#include "features/products/product_form_rules.h"

#include <gtest/gtest.h>

using namespace kp;

// Runs the product forms' validators and readers on tables of typed texts and compares the
// returned message or value. A validator answers with the message to show, and an empty string
// means the text is accepted. Checking and reading are separate functions, so the price and units
// tables put the same text through both and keep them in agreement. No form or database takes
// part.
TEST(ProductFormRules, PriceChecks)
{
    // One typed text with the answer expected from each of the two validators. The {} entries are
    // null strings, which compare equal to the empty string of an accepted text.
    struct Case
    {
        QString text;
        QString plain; // validatePrice
        QString positive; // validatePositivePrice
    };
    const QString required = QStringLiteral("Fiyat zorunludur");
    const QString unreadable = QStringLiteral("Geçerli bir fiyat girin");
    const QString negative = QStringLiteral("Fiyat negatif olamaz");
    const QString refused = QStringLiteral("Tutar okunamadı: 1.250 ya da 12,50 gibi yazın");
    const QString zero = QStringLiteral("Fiyat sıfırdan büyük olmalıdır");
    // An empty text counts as missing, while blanks alone count as unreadable. Zero is where the
    // two checks part: "0" and "0,00" pass validatePrice but are refused by validatePositivePrice.
    const Case cases[] = {
        { QStringLiteral(""), required, required },
        { QStringLiteral("   "), unreadable, unreadable },
        // Text that is not one amount gets the money reader's refusal, the same in every field.
        { QStringLiteral("abc"), refused, refused },
        { QStringLiteral("5,,5"), refused, refused },
        { QStringLiteral("-5"), negative, negative },
        { QStringLiteral("0"), {}, zero },
        { QStringLiteral("0,00"), {}, zero },
        { QStringLiteral("12,50"), {}, {} },
        { QStringLiteral("1.250"), {}, {} },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validatePrice(c.text), c.plain) << c.text.toStdString();
        EXPECT_EQ(validatePositivePrice(c.text), c.positive) << c.text.toStdString();
    }
}

TEST(ProductFormRules, CheckAndSaveReadAPriceTheSameWay)
{
    // What the check accepts is what the save writes: a grouping point is never a decimal.
    const std::pair<QString, double> cases[] = {
        { QStringLiteral("1.250"), 1250.0 },
        { QStringLiteral("1.250,75"), 1250.75 },
        { QStringLiteral("12,50"), 12.5 },
        { QStringLiteral("12.50"), 12.5 },
        { QStringLiteral(" 7 "), 7.0 },
    };
    for (const auto &[text, amount] : cases) {
        EXPECT_TRUE(validatePositivePrice(text).isEmpty()) << text.toStdString();
        // The value is dereferenced on the next line, so an empty optional has to end the test
        // here.
        ASSERT_TRUE(readPriceInput(text).has_value()) << text.toStdString();
        EXPECT_DOUBLE_EQ(*readPriceInput(text), amount) << text.toStdString();
    }
    // The way back to text uses a comma and two decimals. 1250.0 must survive the round trip as
    // 1250, so whatever separators the field text contains have to be read as they were written.
    EXPECT_EQ(priceFieldText(12.5), QStringLiteral("12,50"));
    EXPECT_DOUBLE_EQ(*readPriceInput(priceFieldText(1250.0)), 1250.0);
}

TEST(ProductFormRules, UnitsPerCase)
{
    const QString refused = QStringLiteral("En az 1 tam sayı girin");
    // The third value is what readUnitsPerBox returns. Refused text still reads as 1, so a caller
    // that skips the check gets neither zero nor a negative count.
    const std::tuple<QString, QString, qint64> cases[] = {
        { QStringLiteral("0"), refused, 1 },
        { QStringLiteral(""), refused, 1 },
        { QStringLiteral("1,5"), refused, 1 },
        { QStringLiteral("-3"), refused, 1 },
        { QStringLiteral("1"), {}, 1 },
        { QStringLiteral("12"), {}, 12 },
    };
    for (const auto &[text, error, read] : cases) {
        EXPECT_EQ(validateUnitsPerBox(text), error) << text.toStdString();
        EXPECT_EQ(readUnitsPerBox(text), read) << text.toStdString();
    }
}

TEST(ProductFormRules, ScannedCodes)
{
    const QString refused = QStringLiteral("Her seferinde tek ürün barkodu okutun.");
    // 128 characters is the longest code accepted and 129 is refused. A line break or a tab inside
    // the text is refused too, as with two codes that arrive in one scan.
    const std::pair<QString, QString> cases[] = {
        { QString(128, QLatin1Char('7')), {} },
        { QString(129, QLatin1Char('7')), refused },
        { QStringLiteral("8690001\n8690002"), refused },
        { QStringLiteral("86900\t01"), refused },
        { QStringLiteral("8690504012345"), {} },
    };
    for (const auto &[code, error] : cases)
        EXPECT_EQ(scannedCodeError(code), error) << code.size();
}

TEST(ProductFormRules, CatalogueBarcodeShape)
{
    // Seven and fifteen digits fall outside the accepted lengths, while eight and thirteen are
    // inside. Blanks around the code are ignored, but a letter after eight good digits refuses it.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("1234567"), false },
        { QStringLiteral("12345678"), true },
        { QStringLiteral("12345678a"), false },
        { QStringLiteral("  8690504012345 "), true },
        { QStringLiteral("123456789012345"), false },
    };
    for (const auto &[code, ok] : cases)
        EXPECT_EQ(isCatalogueBarcode(code), ok) << code.toStdString();
    EXPECT_EQ(validateProductName(QStringLiteral("  ")), QStringLiteral("Ürün adı zorunludur"));
    EXPECT_TRUE(isProductUnit(QStringLiteral("çuval")));
    EXPECT_FALSE(isProductUnit(QStringLiteral("Koli")));
}
