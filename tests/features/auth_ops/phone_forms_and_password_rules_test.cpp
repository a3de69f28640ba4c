// The forms of a Turkish mobile number as typed, shown and sent; the e-mail and number checks
// of the sign-up forms; the phone field's filter; and the local password rules in their order.

#include "core/phone_format.h"
#include "features/auth/password_rules.h"
#include "features/auth/session_functions.h"
#include "features/auth/signup_form.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {
const QString kBadNumber = QStringLiteral("Geçerli bir cep numarası girin (örn. 0532 123 45 67)");
const QString kDomain = QStringLiteral("tel.example.com");
} // namespace

// The digits alone count: separators and words such as "tel:" are dropped, then one prefix, 0 or
// 90. "905321234567" has 12 digits and leaves the same ten as "0532 123 45 67" with 11.
TEST(PhoneForms, EveryAcceptedShapeGivesTheSameNumberInEveryForm)
{
    const char *accepted[] = { "+90 532 123 45 67", "0532 123 45 67", "5321234567", "05321234567",
        "905321234567", "(0532) 123-45-67", "+90-532-123-4567", "tel: 532 123 45 67" };
    for (const char *typed : accepted) {
        SCOPED_TRACE(typed);
        const QString text = QString::fromUtf8(typed);
        EXPECT_EQ(normalizeMobileNumber(text), QStringLiteral("5321234567"));
        EXPECT_EQ(formatPhoneForDisplay(text), QStringLiteral("0532 123 45 67"));
        EXPECT_EQ(toSmsPhone(text), QStringLiteral("+905321234567"));
        // The part before the @ is the sent form without its plus.
        EXPECT_EQ(phoneSignupEmailFor(text, kDomain), QStringLiteral("905321234567@") + kDomain);
        // The field's text keeps the leading 0 but has no blanks, unlike the display form two
        // lines up.
        EXPECT_EQ(phoneFieldText(text), QStringLiteral("05321234567"));
        EXPECT_EQ(validateMobileNumber(text), std::nullopt);
        EXPECT_TRUE(isSamePhone(text, QStringLiteral("+905321234567")));
    }
}

TEST(PhoneForms, RefusedShapesHaveNoFormAndTheNumberMessage)
{
    const struct
    {
        const char *typed;
        // Shown in the trace of a failing row, not compared. The first row's digits are 90, 0 and
        // ten more, so 13: dropping 90 still leaves 11, and the 0 is not dropped as well.
        const char *why;
    } refused[] = {
        { "+90 (0532) 123 45 67", "13 digits: only one prefix is dropped" },
        { "00 90 532 123 45 67", "14 digits" },
        { "0 212 123 45 67", "a landline" },
        { "2121234567", "ten digits not starting with 5" },
        { "532 123 45 6", "9 digits" },
        { "+90 532 123 45 678", "13 digits with 90" },
        { "abc", "no digits" },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.why);
        const QString text = QString::fromUtf8(c.typed);
        EXPECT_EQ(normalizeMobileNumber(text), std::nullopt);
        EXPECT_EQ(formatPhoneForDisplay(text), std::nullopt);
        EXPECT_EQ(toSmsPhone(text), std::nullopt);
        // The domain is a usable one here, so the missing address can only come from the number.
        EXPECT_EQ(phoneSignupEmailFor(text, kDomain), std::nullopt);
        // Even "abc", which has no digit at all, counts as a wrong number and not as a missing
        // one. The message for a missing number is kept for null and blank text, in the next test.
        EXPECT_EQ(validateMobileNumber(text), kBadNumber);
    }
}

TEST(PhoneForms, RequiredNumberAndSamePhoneEdges)
{
    EXPECT_EQ(validateMobileNumber(std::nullopt), QStringLiteral("Telefon numarası gerekli"));
    EXPECT_EQ(
        validateMobileNumber(QStringLiteral("   ")), QStringLiteral("Telefon numarası gerekli"));
    // The first number decides: an invalid first is never the same, a missing second neither.
    EXPECT_FALSE(isSamePhone(QStringLiteral("0212 123 45 67"), QStringLiteral("0212 123 45 67")));
    EXPECT_FALSE(isSamePhone(QStringLiteral("0532 123 45 67"), std::nullopt));
    // The two differ in the last digit only.
    EXPECT_FALSE(isSamePhone(QStringLiteral("0532 123 45 67"), QStringLiteral("0532 123 45 68")));
    // No configured domain: no sign-up address.
    EXPECT_EQ(phoneSignupEmailFor(QStringLiteral("05321234567"), QString()), std::nullopt);
}

TEST(EmailCheck, AcceptsPlainAddressesAndRefusesTheRest)
{
    // Blanks around an address are ignored, but blanks alone are a malformed address, not a
    // missing one, which differs from the phone check above. The ending needs a dot and more than
    // one letter after it, and a letter such as ş is refused.
    const struct
    {
        const char *text;
        const char *expected; // "" for accepted
    } cases[] = {
        { "ayse@example.com", "" },
        { "ayse.yilmaz+kp@dukkan.com.tr", "" },
        { "  ayse@example.com  ", "" },
        { "", "E-posta adresi zorunludur" },
        { "   ", "Geçerli bir e-posta adresi girin" },
        { "ayse@example", "Geçerli bir e-posta adresi girin" },
        { "ayse@example.c", "Geçerli bir e-posta adresi girin" },
        { "ay se@example.com", "Geçerli bir e-posta adresi girin" },
        { "ayşe@example.com", "Geçerli bir e-posta adresi girin" },
        { "ayse.example.com", "Geçerli bir e-posta adresi girin" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto message = validateEmail(QString::fromUtf8(c.text));
        // An accepted address has to give no message at all, so it is compared with nullopt and
        // not with an empty text.
        if (*c.expected)
            EXPECT_EQ(message, QString::fromUtf8(c.expected));
        else
            EXPECT_EQ(message, std::nullopt);
    }
    EXPECT_EQ(validateEmail(std::nullopt), QStringLiteral("E-posta adresi zorunludur"));
}

TEST(PhoneField, KeepsOnlyNumberCharactersUpToTwenty)
{
    // 19 characters, each of them allowed and the total under the limit, so the text comes back
    // unchanged.
    EXPECT_EQ(filterPhoneInput(QStringLiteral("+90 (532) 123-45 67")),
        QStringLiteral("+90 (532) 123-45 67"));
    // The letter, star, dot, underscore and hash go, and the digits close up: 05, 32, 1, 23, 45,
    // 67.
    EXPECT_EQ(filterPhoneInput(QStringLiteral("05a32*1.23_45#67")), QStringLiteral("05321234567"));
    // 29 allowed characters go in, so only the limit shortens this one.
    EXPECT_EQ(filterPhoneInput(QStringLiteral("0532 123 45 67 0532 123 45 67")).size(), 20);
}

TEST(IdentityKind, TextFormsAndNames)
{
    // Two text forms that must not be mixed: toString puts the type's name in front, analyticsName
    // gives the bare name. kimlikTuruFromName reads the bare name, in exactly this case.
    EXPECT_EQ(toString(KimlikTuru::telefon), QStringLiteral("KimlikTuru.telefon"));
    EXPECT_EQ(toString(KimlikTuru::eposta), QStringLiteral("KimlikTuru.eposta"));
    EXPECT_EQ(analyticsName(KimlikTuru::eposta), QStringLiteral("eposta"));
    EXPECT_EQ(kimlikTuruFromName(QStringLiteral("telefon")), KimlikTuru::telefon);
    EXPECT_EQ(kimlikTuruFromName(QStringLiteral("Telefon")), std::nullopt);
}

// The order is missing, length, common list, repetition, run. Rows that break two rules pin it: 51
// equal letters are too long before they are a repetition, "111111" is common before it is a
// repetition, and "123456" is common before it is a run.
TEST(PasswordRules, FirstBrokenRuleDecides)
{
    const QString required = QStringLiteral("Şifre zorunludur");
    const QString tooShort = QStringLiteral("Şifre en az 6 karakter olmalıdır");
    const QString tooLong = QStringLiteral("Şifre en fazla 50 karakter olabilir");
    const QString common = QStringLiteral("Bu şifre çok yaygın, lütfen başka bir şifre seçin");
    const QString repeated = QStringLiteral("Şifre aynı karakterin tekrarı olamaz");
    const QString run = QStringLiteral("Şifre ardışık karakterlerden oluşamaz");
    // Length is counted with the blanks, the later rules look at the text without them: "Şifre  "
    // has 7 characters, so it passes the minimum of 6 and is then found in the common list, and "
    // wxyz  " passes with 8 and is refused as a run of four. The list, repetition and run rules
    // need the whole text to match, which is why "galatasaray1", "aaaaab" and "abcd9x" pass. The
    // fifty-character row has one b put in so that it is not a repetition.
    const struct
    {
        const char *why;
        std::optional<QString> text;
        std::optional<QString> expected;
    } cases[] = {
        { "missing", std::nullopt, required },
        { "empty", QString(), required },
        { "five characters", QStringLiteral("kr4Lm"), tooShort },
        { "six characters pass", QStringLiteral("kr4Lm9"), std::nullopt },
        { "fifty pass", QString(50, QLatin1Char('a')).replace(1, 1, QLatin1Char('b')),
            std::nullopt },
        { "fifty-one", QString(51, QLatin1Char('a')), tooLong },
        { "common", QStringLiteral("galatasaray"), common },
        { "common in capitals", QStringLiteral("PAROLA"), common },
        { "common with blanks", QStringLiteral("  sifre123 "), common },
        { "common Turkish letters", QStringLiteral("Şifre  "), common },
        { "common plus one more passes", QStringLiteral("galatasaray1"), std::nullopt },
        { "six equal letters", QStringLiteral("aaaaaa"), repeated },
        { "six equal digits in the list", QStringLiteral("111111"), common },
        { "seven equal digits", QStringLiteral("7777777"), repeated },
        { "five equal then other", QStringLiteral("aaaaab"), std::nullopt },
        { "ascending letters", QStringLiteral("abcdef"), run },
        { "ascending in capitals", QStringLiteral("ABCDEF"), run },
        { "descending letters", QStringLiteral("fedcba"), run },
        { "one skip breaks the run", QStringLiteral("abcdeg"), std::nullopt },
        { "digits not in the list", QStringLiteral("234567"), run },
        { "list entry before run", QStringLiteral("123456"), common },
        { "run of four inside blanks", QStringLiteral("  wxyz  "), run },
        { "run only part of it", QStringLiteral("abcd9x"), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Both sides are optional, so a row that should pass fails on any message.
        EXPECT_EQ(validatePassword(c.text), c.expected);
    }
}

TEST(PasswordRules, ChangeAndRepeatCheckTheRulesFirst)
{
    const QString same = QStringLiteral("Yeni şifre eskisiyle aynı olamaz");
    const QString mismatch = QStringLiteral("Şifreler eşleşmiyor");
    EXPECT_EQ(
        validatePasswordChange(QStringLiteral("Kalem-42x"), QStringLiteral("Kalem-42x")), same);
    // A weak new password shows its own rule, not the sameness.
    EXPECT_EQ(validatePasswordChange(QStringLiteral("abcdef"), QStringLiteral("abcdef")),
        QStringLiteral("Şifre ardışık karakterlerden oluşamaz"));
    // A change of case alone makes a new password: the comparison is exact.
    EXPECT_EQ(validatePasswordChange(QStringLiteral("Kalem-42x"), QStringLiteral("kalem-42x")),
        std::nullopt);
    // The blank at the end counts. The repeat is compared as typed, although the common-list check
    // ignores outer blanks.
    EXPECT_EQ(validatePasswordRepeat(QStringLiteral("Kalem-42x "), QStringLiteral("Kalem-42x")),
        mismatch);
    EXPECT_EQ(validatePasswordRepeat(QStringLiteral("Kalem-42x"), QStringLiteral("Kalem-42x")),
        std::nullopt);
    // The two are equal, yet with three characters the length rule answers first.
    EXPECT_EQ(validatePasswordRepeat(QStringLiteral("kr4"), QStringLiteral("kr4")),
        QStringLiteral("Şifre en az 6 karakter olmalıdır"));
    EXPECT_EQ(validateCurrentPassword(QString()), QStringLiteral("Şifre zorunludur"));
    // Only presence is asked of the current password; the length and pattern rules are for new
    // ones.
    EXPECT_EQ(validateCurrentPassword(QStringLiteral("1")), std::nullopt);
}
