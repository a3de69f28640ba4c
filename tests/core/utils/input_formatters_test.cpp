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
    const TextEditValue atStart
        = phoneInputFormatter({}, TextEditValue::withCursor(QStringLiteral("5321"), 0));
    EXPECT_EQ(atStart.cursor(), 0);
}

TEST(GroupedAmountInputFormatter, GroupsWhileTyping)
{
    const QList<QPair<QString, QString>> cases = {
        { "12345", "12.345" },
        { "12345,678", "12.345,67" },
        { ",5", ",5" },
        { "1234,", "1.234," },
        { "1.2345", "12.345" },
        { "1,2,3", "1,23" },
        { "", "" },
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(groupedAmountInputFormatter({}, typed(input)).text, expected)
            << input.toStdString();

    kp::test::LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(groupedAmountInputFormatter({}, typed("12345.678")).text, "12,345.67");
}

TEST(GroupedAmountInputFormatter, CursorKeepsItsDistanceFromTheEnd)
{
    // "1234" with the cursor after "1": three characters follow it.
    const TextEditValue out
        = groupedAmountInputFormatter({}, TextEditValue::withCursor(QStringLiteral("1234"), 1));
    EXPECT_EQ(out.text, "1.234");
    EXPECT_EQ(out.cursor(), 2); // just before "2", after the separator
    const TextEditValue end = groupedAmountInputFormatter({}, typed("1234567"));
    EXPECT_EQ(end.cursor(), end.text.size());
}

TEST(AmountCharactersFilter, KeepsDigitsAndSeparators)
{
    const TextEditValue clean = TextEditValue::withCursor(QStringLiteral("12,5"), 2);
    EXPECT_EQ(amountCharactersFilter({}, clean), clean);
    const TextEditValue out
        = amountCharactersFilter({}, TextEditValue::withCursor(QStringLiteral("1a2b,5"), 6));
    EXPECT_EQ(out.text, "12,5");
    EXPECT_EQ(out.cursor(), 4);
}

TEST(UpperCaseInputFormatter, PlainRuleAndSelectionKept)
{
    const TextEditValue out
        = upperCaseInputFormatter({}, TextEditValue { QStringLiteral("istanbul ışık"), 2, 5 });
    EXPECT_EQ(out.text, "ISTANBUL IŞIK");
    EXPECT_EQ(out.selectionStart, 2);
    EXPECT_EQ(out.selectionEnd, 5);
}

} // namespace
