// The ledger's money rules: rounding to the kuruş, the trillion limit, the balance sign and the
// one reading of a typed amount.

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "language_guard.h"
#include "money_input_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

using namespace kp;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Results that fall outside the number line are compared with these; NaN needs std::isnan instead,
// as it is unequal even to itself.
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(RoundToKurus, RoundsTheTypedDecimalHalfAwayFromZero)
{
    struct Case
    {
        double typed;
        double written;
    };
    // Expected values are compared exactly, so the result has to be the very double that the
    // two-decimal literal gives. For example 1200.75 / 4 is 300.1875 and becomes 300.19. The
    // amount -999999999999.995 rounds to -1e12, so rounding can carry a value onto the limit that
    // isMoneyWithinLimit refuses.
    const Case cases[] = { { 0.125, 0.13 }, { -0.125, -0.13 }, { 0.124, 0.12 }, { 0.135, 0.14 },
        // Stored as 1.00499999999999989…, 2.67499999999999982… and 1234.5649999999999…: the
        // user typed a tie and gets it rounded up, not the binary neighbour's 1.00.
        { 1.005, 1.01 }, { -1.005, -1.01 }, { 2.675, 2.68 }, { 1234.565, 1234.57 },
        // Just below a tie stays below.
        { 1.0049, 1.0 }, { 1.00499, 1.0 },
        // Sums that drift land on the kuruş they mean.
        { 0.1 + 0.2, 0.3 }, { 0.1 + 0.2 - 0.3, 0.0 }, { 0.3 - 0.1 - 0.2, 0.0 },
        { 1200.75 / 4, 300.19 }, { 6.175, 6.18 }, { 999999999999.99, 999999999999.99 },
        { -999999999999.995, -1e12 }, { 0.0, 0.0 }, { 42.0, 42.0 } };
    for (const Case &c : cases) {
        EXPECT_EQ(roundToKurus(c.typed), c.written) << std::setprecision(17) << c.typed;
        // Amounts may pass through rounding more than once on their way, so a rounded value must
        // be a fixed point.
        EXPECT_EQ(roundToKurus(roundToKurus(c.typed)), roundToKurus(c.typed))
            << "rounding twice changes nothing: " << c.typed;
    }
    // Needs signbit: -0.0 compares equal to 0.0, so the table above could not notice a zero that
    // keeps its minus sign.
    EXPECT_FALSE(std::signbit(roundToKurus(-0.004))) << "a rounded crumb is never -0";
    EXPECT_FALSE(std::signbit(roundToKurus(0.1 + 0.2 - 0.3 - 1e-17)));
    // Values that are not finite pass through unchanged, so a broken amount stays visible and is
    // not turned into a plausible number.
    EXPECT_TRUE(std::isnan(roundToKurus(kNaN)));
    EXPECT_EQ(roundToKurus(kInf), kInf);
    EXPECT_EQ(roundToKurus(-kInf), -kInf);
}

TEST(RoundToKurus, LineAmountRoundsThePriceThenTheProduct)
{
    // 0.5 × 12.35 is 6.175, a tie that goes up to 6.18.
    EXPECT_EQ(lineAmount(0.5, 12.35), 6.18);
    EXPECT_EQ(lineAmount(3, 0.1), 0.3);
    // Rounding only the product would give 0.25; with the price first it is 2 × 0.13.
    EXPECT_EQ(lineAmount(2, 0.125), 0.26) << "the price is written as 0.13 first";
    // The price becomes 0.33, the product 0.495, and that tie rounds up to 0.50.
    EXPECT_EQ(lineAmount(1.5, 0.333), 0.5);
}

TEST(MoneyLimit, RefusesATrillionAndAnythingThatIsNotANumber)
{
    struct Case
    {
        double amount;
        bool within;
    };
    // The limit itself is outside in both directions: 999999999999.99 is the largest amount in
    // kuruş that passes. NaN must be refused too, although every ordered comparison with it is
    // false.
    const Case cases[] = { { 0, true }, { 999999999999.99, true }, { -999999999999.99, true },
        { 1e12, false }, { -1e12, false }, { 1e15 + 0.01, false }, { 1e300, false },
        { kInf, false }, { -kInf, false }, { kNaN, false } };
    for (const Case &c : cases)
        EXPECT_EQ(isMoneyWithinLimit(c.amount), c.within) << std::setprecision(17) << c.amount;
    // Below the limit a double still holds every kuruş; at 1e15 it no longer does.
    EXPECT_NE(999999999999.98 + 0.01, 999999999999.98);
    // Neighbouring doubles are 0.125 apart at this size, so adding 0.01 changes nothing.
    EXPECT_EQ(1e15 + 0.01, 1e15);
}

TEST(BalanceSign, CrumbsBelowHalfAKurusAreSettled)
{
    struct Case
    {
        double balance;
        int sign;
    };
    // Half a kuruş already counts: 0.005 has a sign while 0.0049 is settled, which matches where
    // rounding starts to give 0.01. NaN gives 0.
    const Case cases[] = { { 0.1 + 0.2 - 0.3, 0 }, { 0.3 - 0.1 - 0.2, 0 }, { 0.0049, 0 },
        { -0.0049, 0 }, { 0.005, 1 }, { -0.005, -1 }, { 0.01, 1 }, { -750, -1 }, { 1200.75, 1 },
        { kNaN, 0 } };
    for (const Case &c : cases) {
        EXPECT_EQ(balanceSign(c.balance), c.sign) << std::setprecision(17) << c.balance;
        // Both functions must draw the same line, or a balance could be shown as settled and still
        // carry a sign.
        EXPECT_EQ(isSettledAmount(c.balance), c.sign == 0) << c.balance;
    }
}

TEST(ReadMoneyText, OneReadingOfEveryTypedAmountInBothLanguages)
{
    for (const test::MoneyInputCase &c : test::kMoneyInputCases) {
        // Set before reading, because the same text can mean different things: "1.250" is 1250 in
        // Turkish and refused in English.
        test::LanguageGuard guard(QString::fromLatin1(c.language));
        const QString typed = QString::fromUtf8(c.typed);
        const MoneyReading reading = readMoneyText(typed);
        // All cases share the checks below, so the trace names the language and text of the one
        // that failed.
        SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
        if (c.amount) {
            // The value is meaningful only for an amount, so a wrong kind ends the test here; the
            // guard still restores the language on the way out.
            ASSERT_EQ(reading.kind, MoneyReading::Kind::Amount);
            EXPECT_EQ(reading.value, *c.amount);
            EXPECT_EQ(readMoneyInput(typed), c.amount);
            EXPECT_EQ(moneyInputError(typed), QString());
        } else {
            EXPECT_EQ(reading.kind, MoneyReading::Kind::Refused);
            // The three functions have to agree: a refused text gives no amount and a non-empty
            // error, an accepted one gives an amount and no error.
            EXPECT_EQ(readMoneyInput(typed), std::nullopt);
            EXPECT_FALSE(moneyInputError(typed).isEmpty()) << "a refusal says why";
        }
    }
}

TEST(ReadMoneyText, BlankSignsAndWhatAFieldHoldsHalfwayThroughAKeystroke)
{
    EXPECT_EQ(readMoneyText("").kind, MoneyReading::Kind::Blank);
    // A currency sign among spaces counts as blank, not as a failed amount.
    EXPECT_EQ(readMoneyText("  ₺ ").kind, MoneyReading::Kind::Blank);
    EXPECT_EQ(moneyInputError("  "), QString()) << "an empty field is for its own rule to judge";
    EXPECT_EQ(readMoneyInput("12,"), 12.0) << "a decimal mark before its digits are typed";
    EXPECT_EQ(readMoneyInput(",5"), 0.5);
    EXPECT_EQ(readMoneyInput("-7,25"), -7.25);
    // Includes forms that common number parsers accept, such as "nan", "inf" and "1e5"; a money
    // field must not take them.
    for (const char *refused : { ",", "-", "abc", "nan", "inf", "1e5", "12a" })
        EXPECT_EQ(readMoneyText(QString::fromUtf8(refused)).kind, MoneyReading::Kind::Refused)
            << refused;
    // Checked while Turkish is still current; the guard below switches to English for the rest of
    // the test.
    EXPECT_EQ(moneyInputError("5,,5"), "Tutar okunamadı: 1.250 ya da 12,50 gibi yazın");
    test::LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(moneyInputError("5,,5"), "The amount cannot be read: write it like 1,250 or 12.50");
}

TEST(ReadMoneyText, WhatAFieldIsPrefilledWithReadsBack)
{
    for (const char *language : { "tr", "en" }) {
        test::LanguageGuard guard(QString::fromLatin1(language));
        // A field opened and saved untouched must not change its amount, so the comparison is
        // exact. Zero is not in the list: formatAmountPlain writes it as an empty text, which
        // reads as blank.
        for (double amount : { 0.75, 12.5, 1250.0, 1234.56, 1250000.0, 999999999999.99 }) {
            EXPECT_EQ(readMoneyInput(moneyFieldText(amount)), amount) << language << amount;
            EXPECT_EQ(readMoneyInput(formatAmountPlain(amount)), amount) << language << amount;
        }
    }
}
