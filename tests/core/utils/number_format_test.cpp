/*
 * Checks how amounts, numbers and quantities are written for display and for prefilled fields, and
 * how a typed quantity is read. Money follows the current language and the currency, quantities
 * follow the language's decimal mark, and formatNumber writes the same text in both languages.
 * Tests without a LanguageGuard at their start expect Turkish to be current, which each guard
 * restores when it goes out of scope. The last test holds the formatters to one shared sign for
 * values that are not finite.
 */
#include "core/number_format.h"
#include "language_guard.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kp;
using kp::test::LanguageGuard;

namespace {

// One row of the table; expected is read as UTF-8 because it holds currency signs, while the
// language and currency codes are plain ASCII.
struct MoneyCase
{
    const char *language;
    double amount;
    const char *currency;
    const char *expected;
};

class FormatMoney : public ::testing::TestWithParam<MoneyCase>
{
};

TEST_P(FormatMoney, WritesTheCurrencyForm)
{
    const MoneyCase c = GetParam();
    LanguageGuard language(QString::fromLatin1(c.language));
    EXPECT_EQ(
        formatMoney(c.amount, QString::fromLatin1(c.currency)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FormatMoney,
    ::testing::Values(MoneyCase { "tr", 1234.5, "TRY", "₺1.234,50" },
        MoneyCase { "tr", -1234.56, "TRY", "-₺1.234,56" },
        MoneyCase { "tr", 1234.5, "usd", "$1,234.50" },
        MoneyCase { "tr", 1234.5, "EUR", "1.234,50\u00A0€" },
        MoneyCase { "tr", 1234.5, "XYZ", "₺1.234,50" }, MoneyCase { "tr", 0.0, "TRY", "₺0,00" },
        MoneyCase { "tr", -0.001, "TRY", "₺0,00" },
        MoneyCase { "tr", 1234567.891, "TRY", "₺1.234.567,89" },
        MoneyCase { "en", 1234.5, "XYZ", "XYZ1,234.50" },
        MoneyCase { "en", 1234.5, "TRY", "₺1,234.50" },
        MoneyCase { "en", -1234.5, "usd", "-$1,234.50" },
        MoneyCase { "en", 1234.5, "eur", "€1,234.50" }));

TEST(FormatNumber, WholeOrTwoDecimalsWithAPoint)
{
    for (const char *language : { "tr", "en" }) {
        LanguageGuard guard(QString::fromLatin1(language));
        // A whole value has no decimals, any other has exactly two, so -0.5 becomes "-0.50".
        EXPECT_EQ(formatNumber(3.0), "3");
        EXPECT_EQ(formatNumber(3.456), "3.46");
        EXPECT_EQ(formatNumber(-0.5), "-0.50");
        EXPECT_EQ(formatNumber(0.125), "0.13"); // an exact tie goes away from zero
        // No grouping marks in either language, unlike formatMoney.
        EXPECT_EQ(formatNumber(1234567.5), "1234567.50");
    }
}

TEST(FormatQuantity, UpToThreeDecimalsInTheLanguagesForm)
{
    EXPECT_EQ(formatQuantity(2.0), "2");
    EXPECT_EQ(formatQuantity(-2.0), "-2");
    EXPECT_EQ(formatQuantity(2.5), "2,5");
    // Rounded to three decimals; trailing zeros are not padded, so 2.5 stays "2,5".
    EXPECT_EQ(formatQuantity(1.23456), "1,235");
    EXPECT_EQ(formatQuantity(0.1), "0,1");
    EXPECT_EQ(formatQuantity(0.125), "0,125");
    // Quantities are not grouped, since readQuantityText takes a single mark as the decimal mark
    // and "1.234" would read back as 1.234.
    EXPECT_EQ(formatQuantity(1234.5), "1234,5");
    // In force until the end of the test, so the Turkish checks have to stand above it.
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(formatQuantity(2.5), "2.5");
}

TEST(FormatAmountPlain, PrefillsAmountFields)
{
    // An exact zero leaves the field empty, so the user need not delete a 0 before typing.
    EXPECT_EQ(formatAmountPlain(0), "");
    EXPECT_EQ(formatAmountPlain(0.5), "0,50");
    EXPECT_EQ(formatAmountPlain(0.05), "0,05");
    EXPECT_EQ(formatAmountPlain(1000000), "1.000.000");
    // Rounding comes before the choice of decimals: 1.996 becomes 2.00, which is whole and written
    // without them.
    EXPECT_EQ(formatAmountPlain(1.996), "2");
    EXPECT_EQ(formatAmountPlain(1234.5), "1.234,50");
    EXPECT_EQ(formatAmountPlain(-7.25), "-7,25");
    // Not an exact zero, so the field is not left empty; it rounds to zero and drops its minus.
    EXPECT_EQ(formatAmountPlain(-0.001), "0");
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(formatAmountPlain(1234.05), "1,234.05");
}

TEST(GroupThousands, GroupsByThreesFromTheRight)
{
    EXPECT_EQ(groupThousands("999"), "999");
    EXPECT_EQ(groupThousands("1000"), "1.000");
    EXPECT_EQ(groupThousands("1234567"), "1.234.567");
    // With a digit count that is a multiple of three, no mark may appear in front of the first
    // group.
    EXPECT_EQ(groupThousands("123456"), "123.456");
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(groupThousands("1234567"), "1,234,567");
}

TEST(ReadQuantityText, OneMarkIsTheDecimalMarkInEveryLanguage)
{
    for (const char *language : { "tr", "en" }) {
        LanguageGuard guard(QString::fromLatin1(language));
        EXPECT_EQ(readQuantityText("1,5"), 1.5) << language;
        EXPECT_EQ(readQuantityText("1.5"), 1.5) << language;
        // Quantities differ from money here: in English readMoneyText takes "1,250" as 1250, while
        // a quantity of "1,250" is 1.25 in both languages.
        EXPECT_EQ(readQuantityText("1,250"), 1.25) << language << ": a weighed kilo and a quarter";
        EXPECT_EQ(readQuantityText("2"), 2.0) << language;
        EXPECT_EQ(readQuantityText(""), std::nullopt) << language;
        // A second mark, a unit or a mark without digits gives no value at all, not the part that
        // could be read.
        EXPECT_EQ(readQuantityText("1.2.3"), std::nullopt) << language;
        EXPECT_EQ(readQuantityText("2kg"), std::nullopt) << language;
        EXPECT_EQ(readQuantityText("."), std::nullopt) << language;
    }
}

} // namespace

TEST(NotANumber, EveryFormatterWritesADash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const char *language : { "tr", "en" }) {
        LanguageGuard guard(QString::fromLatin1(language));
        // The sign of an infinity is dropped as well: both infinities give the same dash as NaN,
        // with no currency sign or decimals around it.
        for (double x : { nan, inf, -inf }) {
            EXPECT_EQ(formatMoney(x), "—") << language << " " << x;
            EXPECT_EQ(formatMoney(x, QStringLiteral("EUR")), "—") << language << " " << x;
            EXPECT_EQ(formatAmountPlain(x), "—") << language << " " << x;
            EXPECT_EQ(formatNumber(x), "—") << language << " " << x;
            EXPECT_EQ(formatQuantity(x), "—") << language << " " << x;
            EXPECT_EQ(fixedDecimals(x, 2), "—") << language << " " << x;
        }
    }
}
