// The customer search keys: the folded text and the phone digits, and their SQL twins that
// every connection registers, which must give exactly what the C++ functions give.

#include "database/search_text.h"
#include "database/sqlite_connection.h"

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

// Both strings are UTF-8 bytes, so the tests pass them through QString::fromUtf8 before comparing;
// `text` also labels a failing row.
struct FoldCase
{
    const char *text;
    const char *folded;
};

// The C++ test and the SQL test both walk this table, so a new row is checked on both sides.
// Dotted and dotless i, in either case, end as a plain i: "ISIK" and "Işık" both begin "isik".
// Inner runs of white space become one space and the ends are trimmed, while "%" and "_" stay as
// typed.
const FoldCase kFolds[] = {
    { "Işık Bakkal", "isik bakkal" },
    { "ISIK", "isik" },
    { "ıs", "is" },
    { "İSMAİL", "ismail" },
    { "ŞÜKRÜ ÇAĞLAR", "sukru caglar" },
    { "şüğöç", "sugoc" },
    { "Kâğıtçı", "kagitci" },
    { "  Ayşe   Kaya\t", "ayse kaya" },
    { "S\u0327eker", "seker" }, // a decomposed ş, as some contact lists store it
    { "%50_x", "%50_x" },
    { "", "" },
    { " \t ", "" },
};

struct PhoneCase
{
    const char *text;
    const char *digits;
    // Tells apart inputs that end in the same digits: "0532" and "532" both give "532", but only
    // the first lost a prefix.
    bool prefixRemoved;
};

// A bare 90 is dropped from the twelve digits of "905321112233" but kept in "90532"; with a plus
// sign it goes even from "+90 5". Another country's code stays, as in "+49 30 1234567".
const PhoneCase kPhones[] = {
    { "0532 111 22 33", "5321112233", true },
    { "+90 532 111 22 33", "5321112233", true },
    { "0090 532 111 22 33", "5321112233", true },
    { "905321112233", "5321112233", true },
    { "(532) 111-22-33", "5321112233", false },
    { "532", "532", false },
    { "0532", "532", true },
    { "+90 5", "5", true },
    { "+49 30 1234567", "49301234567", false },
    { "90532", "90532", false },
    { "yok", "", false },
    { "", "", false },
};

} // namespace

TEST(SearchText, FoldsCaseTurkishLettersAndSpacing)
{
    for (const FoldCase &c : kFolds)
        EXPECT_EQ(searchFold(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

TEST(SearchText, ReducesAPhoneToItsNationalDigits)
{
    for (const PhoneCase &c : kPhones) {
        const PhoneDigits d = phoneDigits(QString::fromUtf8(c.text));
        EXPECT_EQ(d.digits, QString::fromUtf8(c.digits)) << c.text;
        EXPECT_EQ(d.prefixRemoved, c.prefixRemoved) << c.text;
        EXPECT_EQ(phoneKey(QString::fromUtf8(c.text)), d.digits) << c.text;
    }
}

TEST(SearchText, TheSqlFunctionsGiveTheSameKeysAndKeepNull)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    for (const FoldCase &f : kFolds) {
        const QString text = QString::fromUtf8(f.text);
        // The expected value comes from searchFold, not from the table, so this checks agreement
        // only; the value itself is pinned by the test of the C++ function.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT search_fold(?)"), { text }).toString(),
            searchFold(text))
            << f.text;
    }
    for (const PhoneCase &p : kPhones) {
        const QString text = QString::fromUtf8(p.text);
        EXPECT_EQ(
            c.scalar(QStringLiteral("SELECT phone_key(?)"), { text }).toString(), phoneKey(text))
            << p.text;
    }
    // The loops can't show this: a null QString equals an empty one, so only isNull() tells NULL
    // from an empty key.
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT search_fold(NULL)")).isNull());
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT phone_key(NULL)")).isNull());
}
