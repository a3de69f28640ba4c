/*
 * Checks the text side of sending a balance reminder through WhatsApp: a typed phone number
 * becomes digits, the reminder text is put together in the current language, and both go into a
 * wa.me address. The money formatter and the opener are passed in as functions, so no test needs
 * the app's formatter or a browser. The language is process-wide state, so the test that switches
 * it also switches it back.
 */
#include "features/customers/whatsapp_messages.h"

#include "core/translation_service.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {
// A simple formatter for the reminder's amounts: two decimals, a comma and no thousands separator,
// so 1250.5 becomes ₺1250,50.
QString lira(double amount)
{
    return QStringLiteral("₺")
        + QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}
} // namespace

TEST(WhatsappPhoneTest, KeepsOnlyNumbersWhatsappCanReach)
{
    struct Case
    {
        std::optional<QString> phone;
        std::optional<QString> digits;
    };
    // Non-digits and leading zeros go first, then a ten-digit number gets 90 in front: 0532 123 45
    // 67 becomes 5321234567 and then 905321234567. In 0090 532 123 45 67 the zeros go and the
    // twelve digits left are kept as they are. Nine and eleven digits are refused, twelve and
    // thirteen pass.
    const std::vector<Case> cases = {
        { std::nullopt, std::nullopt },
        { QString(), std::nullopt },
        { QStringLiteral("yok"), std::nullopt },
        { QStringLiteral("0"), std::nullopt },
        { QStringLiteral("532123456"), std::nullopt }, // nine digits
        { QStringLiteral("0532 123 45 67"), QStringLiteral("905321234567") },
        { QStringLiteral("(532) 123 45 67"), QStringLiteral("905321234567") },
        { QStringLiteral("+90 532 123 45 67"), QStringLiteral("905321234567") },
        { QStringLiteral("0090 532 123 45 67"), QStringLiteral("905321234567") },
        { QStringLiteral("000532 123 45 67"), QStringLiteral("905321234567") },
        { QStringLiteral("+1 415 555 0132"), std::nullopt }, // eleven digits
        { QStringLiteral("+49 151 2345 6789"), QStringLiteral("4915123456789") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phone.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(whatsappPhone(c.phone), c.digits);
    }
}

TEST(WhatsappDigitsTest, KeepsAnyLengthForTheCustomerDetail)
{
    // The same cleaning without the length check: ten digits still gain 90, but 123 and the
    // eleven-digit number come back instead of nothing. A missing phone gives an empty string.
    EXPECT_EQ(whatsappDigits(QStringLiteral("tel: 0532-123-45-67")), "905321234567");
    EXPECT_EQ(whatsappDigits(QStringLiteral("5321234567")), "905321234567");
    EXPECT_EQ(whatsappDigits(QStringLiteral("+90 532 123 45 67")), "905321234567");
    EXPECT_EQ(whatsappDigits(QStringLiteral("000123")), "123");
    EXPECT_EQ(whatsappDigits(QStringLiteral("+1 415 555 0132")), "14155550132");
    EXPECT_EQ(whatsappDigits(std::nullopt), "");
}

TEST(BalanceReminderTextTest, FiveLinesWithTheOverdueDaysOnlyWhenLate)
{
    EXPECT_EQ(balanceReminderText(
                  QStringLiteral("Yıldız Market"), QStringLiteral("Ayşe"), 0, lira, 1250.5),
        QStringLiteral("Merhaba Ayşe,\n\nYıldız Market defterinde ₺1250,50 tutarında bakiyeniz "
                       "görünüyor.\n\nUygun olduğunuzda beklerim. İyi çalışmalar."));
    // An empty customer name leaves the greeting as it is, with a space before the comma. Twelve
    // overdue days add both the overdue wording and the count in brackets.
    const QString late = balanceReminderText(QStringLiteral("Yıldız"), QString(), 12, lira, 30);
    EXPECT_TRUE(late.startsWith(QStringLiteral("Merhaba ,\n\n")));
    EXPECT_TRUE(late.contains(QStringLiteral(
        "Yıldız defterinde ₺30,00 tutarında vadesi geçmiş bakiyeniz görünüyor (12 gün).")));
    EXPECT_FALSE(late.endsWith(QLatin1Char('\n')));
    // Four line breaks make five lines, of which the second and fourth are empty.
    EXPECT_EQ(late.count(QLatin1Char('\n')), 4);
}

TEST(BalanceReminderTextTest, FollowsTheEnglishTable)
{
    // The text is built between the two switches and checked after the second, so a failed check
    // cannot leave later tests in English.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    const QString text
        = balanceReminderText(QStringLiteral("Star"), QStringLiteral("Ann"), 3, lira, 5);
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hello Ann,"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(3 days)"))) << text.toStdString();
}

TEST(WhatsappChatTest, AddressCarriesTheMessagePercentEncoded)
{
    // Letters outside ASCII are encoded byte by byte in UTF-8, so ş becomes %C5%9F and ₺ becomes
    // %E2%82%BA, and the line break becomes %0A. The brackets, quote, exclamation mark and ~*_-.
    // stay as typed.
    const QString address = whatsappChatAddress(
        QStringLiteral("905321234567"), QStringLiteral("Merhaba Ayşe,\n(₺5) 'ok'! ~*_-."));
    EXPECT_EQ(address,
        QStringLiteral("https://wa.me/"
                       "905321234567?text=Merhaba%20Ay%C5%9Fe%2C%0A(%E2%82%BA5)%20'ok'!%20~*_-."));

    QString opened;
    // The opener's false is passed back to the caller, and the opener has still been given the
    // full address.
    EXPECT_FALSE(
        launchWhatsappChat(QStringLiteral("90"), QStringLiteral("x"), [&](const QString &a) {
            opened = a;
            return false;
        }));
    EXPECT_EQ(opened, "https://wa.me/90?text=x");
}
