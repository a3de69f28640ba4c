/*
 * Checks the text, phone, date and file-name helpers against fixed inputs and expected outputs.
 * The file-name counting test is the one that needs real files, which it makes in a temporary
 * folder. Month names are expected in Turkish except inside the scope of a LanguageGuard, so the
 * date test relies on the language in force when it starts.
 */
#include "core/date_helpers.h"
#include "core/file_names.h"
#include "core/phone_format.h"
#include "core/text_helpers.h"
#include "language_guard.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kp;

namespace {

TEST(InitialOf, TurkishCapitalOfTheFirstCharacter)
{
    // Leading blanks are skipped, and text with nothing left gives "?". Capitals follow Turkish
    // rules: "ışık" gives the dotless I, "istanbul" the dotted İ. The combining accent and the
    // emoji show that a whole character is taken, not one UTF-16 unit.
    const QList<QPair<QString, QString>> cases = {
        { "", "?" },
        { "  ali", "A" },
        { "ışık", "I" },
        { "istanbul", "İ" },
        { "çay", "Ç" },
        { "Ömer", "Ö" },
        { "   ", "?" },
        { "e\u0301lif", "E\u0301" },
        { "🙂 gülen", "🙂" },
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(initialOf(input), expected) << input.toStdString();
    EXPECT_EQ(initialOf("", "-"), "-");
}

TEST(CutUtf16, NeverSplitsASurrogatePair)
{
    // The emoji takes two UTF-16 units, so the text is five units long. A cut at 3 would fall
    // inside the pair and drops back to "ab"; a cut at 4 keeps the pair whole.
    const QString text = QStringLiteral("ab🙂c");
    EXPECT_EQ(cutUtf16(text, 3), "ab");
    EXPECT_EQ(cutUtf16(text, 4), "ab🙂");
    EXPECT_EQ(cutUtf16(text, 10), text);
    // When not even the first character fits, the result is empty rather than half a pair.
    EXPECT_EQ(cutUtf16(QStringLiteral("🙂"), 1), "");
}

TEST(Phone, NormalAndDisplayForms)
{
    // Separators and a leading 0, 90 or +90 do not count, so these spellings all reduce to the
    // same ten digits.
    for (const QString input : { "5321234567", "05321234567", "0532 123 45 67", "(0532) 123-45-67",
             "905321234567", "+90 532 123 45 67" }) {
        EXPECT_EQ(normalizeMobileNumber(input), QStringLiteral("5321234567"))
            << input.toStdString();
        EXPECT_EQ(formatPhoneForDisplay(input), QStringLiteral("0532 123 45 67"));
    }
    // Refused input gives no value instead of a guess: a 0 after the country code, a 00 prefix,
    // ten digits that start with 2 or 4, only nine digits, or empty text.
    for (const QString input : { "+90 (0532) 123 45 67", "00 90 532 123 45 67", "0 212 123 45 67",
             "532 123 45 6", "432 123 45 67", "" })
        EXPECT_EQ(formatPhoneForDisplay(input), std::nullopt) << input.toStdString();
    EXPECT_EQ(formatPhoneForDisplay(std::nullopt), std::nullopt);
}

TEST(Phone, AccountDisplayNamePrefersThePhone)
{
    const QString domain = QStringLiteral("tel.example.com");
    EXPECT_EQ(accountDisplayName(QStringLiteral("a@b.com"), QStringLiteral("5321234567"), domain),
        QStringLiteral("0532 123 45 67"));
    EXPECT_EQ(
        accountDisplayName(QStringLiteral("905551112233@tel.example.com"), std::nullopt, domain),
        QStringLiteral("0555 111 22 33"));
    // A phone that cannot be formatted falls back to the address, not to its raw digits.
    EXPECT_EQ(accountDisplayName(QStringLiteral("ali@b.com"), QStringLiteral("123"), domain),
        QStringLiteral("ali@b.com"));
    EXPECT_EQ(accountDisplayName(std::nullopt, std::nullopt, domain), std::nullopt);
    // Without a configured sign-up domain an address is only an address.
    EXPECT_EQ(accountDisplayName(QStringLiteral("905551112233@tel.example.com"), std::nullopt),
        QStringLiteral("905551112233@tel.example.com"));
}

TEST(Dates, RangesAndDayBounds)
{
    EXPECT_EQ(formatDateRange(QDate(2025, 1, 5), std::nullopt), "");
    EXPECT_EQ(formatDateRange(std::nullopt, QDate(2025, 1, 5)), "");
    EXPECT_EQ(formatDateRange(QDate(2025, 1, 5), QDate(2025, 8, 12)),
        QStringLiteral("5 Oca 2025 – 12 Ağu 2025"));
    {
        kp::test::LanguageGuard english(QStringLiteral("en"));
        EXPECT_EQ(formatDateRange(QDate(2025, 1, 5), QDate(2025, 8, 12)),
            QStringLiteral("5 Jan 2025 – 12 Aug 2025"));
    }
    const QDateTime afternoon(QDate(2025, 3, 9), QTime(14, 30), Qt::LocalTime);
    const DayRange range = dayRange(afternoon);
    // The range ends at the given moment, not at the end of the day; endOfDay gives that, to the
    // last millisecond.
    EXPECT_EQ(range.start, QDateTime(QDate(2025, 3, 9), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(range.end, afternoon);
    EXPECT_EQ(endOfDay(QDate(2025, 3, 9)),
        QDateTime(QDate(2025, 3, 9), QTime(23, 59, 59, 999), Qt::LocalTime));
}

TEST(UniqueFileName, CountsUpPastExistingFiles)
{
    kp::test::TempDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(uniqueFileName(folder, "a.pdf"), folder + "/a.pdf");
    for (const QString name : { "a.pdf", "a (2).pdf", "notlar" }) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Numbering starts at 2 and skips taken names: with a.pdf and a (2).pdf present, 3 is the
    // first free number.
    EXPECT_EQ(uniqueFileName(folder, "a.pdf"), folder + "/a (3).pdf");
    EXPECT_EQ(uniqueFileName(folder, "notlar"), folder + "/notlar (2)");
    EXPECT_EQ(uniqueFileName(folder, "b.tar.gz"), folder + "/b.tar.gz");
}

TEST(FileExtension, WithoutThePoint)
{
    EXPECT_EQ(fileExtension("/x/foto.JPG"), "JPG");
    EXPECT_EQ(fileExtension("/x/foto"), "");
    // A point in a folder name does not count, nor does one that starts the file name.
    EXPECT_EQ(fileExtension("/x.y/foto"), "");
    EXPECT_EQ(fileExtension("/x/.hidden"), "");
}

} // namespace
