/*
 * Checks the formatters that rewrite a text field's value on each edit: phone numbers, money with
 * and without a sign, and upper case. Each call passes an edited text with its cursor or selection
 * and checks both in the result, because a right text with a misplaced cursor would send the next
 * keystroke to the wrong place. Where the language could matter, a LanguageGuard sets it for one
 * round of the loop.
 */
#include "core/input_formatters.h"
#include "language_guard.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// The value a field holds after the user typed or pasted text, the cursor at its end.
TextEditValue typed(const QString &text)
{
    return TextEditValue::withCursor(text, int(text.size()));
}

TEST(PhoneInputFormatter, FormsTurkishMobileNumbers)
{
    // Non-digits are dropped, then a leading 0, 90 or 0090 of a full number, and at most ten
    // digits are kept: "0532 123 45 67" gives 5321234567. The short "905" keeps its 90, since it
    // may be the start of a number.
    const QList<QPair<QString, QString>> cases = {
        { "0532 123 45 67", "(532) 123 45 67" },
        { "+90 532 123 45 67", "(532) 123 45 67" },
        { "0090 532 123 45 67", "(532) 123 45 67" },
        { "905", "(905)" },
        { "532", "(532)" },
        { "53212", "(532) 12" },
        { "5321234567999", "(532) 123 45 67" },
        { "abc", "" },
        { "", "" },
    };
    for (const auto &[input, expected] : cases) {
        const TextEditValue out = phoneInputFormatter({}, typed(input));
        EXPECT_EQ(out.text, expected) << input.toStdString();
        // Equal ends mean a plain cursor, with nothing left selected for the next key to replace.
        EXPECT_EQ(out.selectionStart, out.selectionEnd);
    }
}

TEST(PhoneInputFormatter, CursorStaysAfterTheSameDigit)
{
    // A digit typed in the middle: "(532) 1293 45 67" with the cursor after the "9".
    const TextEditValue edited = TextEditValue::withCursor(QStringLiteral("(532) 1293 45 67"), 9);
    const TextEditValue out = phoneInputFormatter({}, edited);
    EXPECT_EQ(out.text, "(532) 129 34 56");
    EXPECT_EQ(out.cursor(), 9); // after "(532) 129"
    // With no digit before it the cursor stays at 0, in front of the added bracket.
    const TextEditValue atStart
        = phoneInputFormatter({}, TextEditValue::withCursor(QStringLiteral("5321"), 0));
    EXPECT_EQ(atStart.cursor(), 0);
}

TEST(MoneyInputFormatter, LettersNeverEnterAndTheTypedMarksStay)
{
    // A text with nothing to remove comes back equal as a whole value, so the cursor in the middle
    // does not jump.
    const TextEditValue clean = TextEditValue::withCursor(QStringLiteral("12,5"), 2);
    EXPECT_EQ(moneyInputFormatter({}, clean), clean);
    // Both letters stand before the cursor, so it moves back by two, from 6 to 4.
    const TextEditValue out
        = moneyInputFormatter({}, TextEditValue::withCursor(QStringLiteral("1a2b,5"), 6));
    EXPECT_EQ(out.text, "12,5");
    EXPECT_EQ(out.cursor(), 4);
    // Nothing is regrouped while it is typed: a grouping formatter once turned "12.50" into
    // "1.250" in Turkish.
    for (const char *language : { "tr", "en" }) {
        kp::test::LanguageGuard guard(QString::fromLatin1(language));
        for (const char *typedText : { "12.50", "12,50", "0.75", "1234567", "1.250" })
            EXPECT_EQ(moneyInputFormatter({}, typed(typedText)).text, typedText)
                << language << " " << typedText;
    }
    EXPECT_EQ(moneyInputFormatter({}, typed("1234,56ekmek, süt, peynir")).text, "1234,56,,")
        << "a note typed into the field leaves its commas, which the reader refuses";
}

TEST(SignedMoneyInputFormatter, KeepsOneLeadingMinusAndFiltersTheRestAsMoney)
{
    struct Case
    {
        const char *typed;
        int cursor;
        const char *kept;
        int keptCursor;
    };
    // The cursor moves back by the number of characters removed before it: "-12a,5" loses one and
    // goes from 6 to 5. A lone minus is kept, or a negative amount could not be started by typing.
    const Case cases[] = {
        { "-1.250,50", 9, "-1.250,50", 9 },
        { "-12a,5", 6, "-12,5", 5 },
        { "12-5", 4, "125", 3 }, // a minus inside the amount is no sign
        { "--5", 3, "-5", 2 },
        { "-", 1, "-", 1 },
        { "1250", 4, "1250", 4 },
    };
    for (const Case &c : cases) {
        const TextEditValue out = signedMoneyInputFormatter(
            {}, TextEditValue::withCursor(QString::fromUtf8(c.typed), c.cursor));
        EXPECT_EQ(out.text, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(out.cursor(), c.keptCursor) << c.typed;
    }
}

TEST(UpperCaseInputFormatter, TheLanguagesRuleAndSelectionKept)
{
    const struct
    {
        const char *language;
        const char *expected;
    } cases[] = { { "tr", "İSTANBUL IŞIK" }, { "en", "ISTANBUL IŞIK" } };
    for (const auto &c : cases) {
        kp::test::LanguageGuard guard(QString::fromLatin1(c.language));
        const TextEditValue out
            = upperCaseInputFormatter({}, TextEditValue { QStringLiteral("istanbul ışık"), 2, 5 });
        EXPECT_EQ(out.text, QString::fromUtf8(c.expected)) << c.language;
        EXPECT_EQ(out.selectionStart, 2);
        EXPECT_EQ(out.selectionEnd, 5);
    }
}

} // namespace
