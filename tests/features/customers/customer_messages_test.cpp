#include "features/customers/customer_messages.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kp;

namespace {
// QString::number writes a point whatever the system locale, so swapping it for a comma gives the
// Turkish form: 125.5 becomes "₺125,50". Thousands are not grouped.
QString lira(double amount)
{
    return QStringLiteral("₺")
        + QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

db::Customer customerOwing(double balance)
{
    db::Customer c;
    c.name = QStringLiteral("Ayşe");
    c.balance = balance;
    return c;
}
} // namespace

TEST(CustomerMessagesTest, BalanceNoticeFollowsTheSettledSign)
{
    struct Case
    {
        double balance;
        const char *text;
    };
    const QString market = QStringLiteral("Yıldız Market");
    // A positive balance is a debt, and a negative one is money owed to the customer, shown
    // without its minus sign. 0.004 and -0.0049 both round to 0,00 and so must read as settled,
    // and NaN gets the same settled text.
    for (const Case &c : {
             Case { 125.5,
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nGüncel borç bakiyeniz "
                 "₺125,50.\nİyi günler dileriz." },
             Case { -40,
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nTarafımızda ₺40,00 "
                 "alacağınız bulunmaktadır.\nİyi günler dileriz." },
             Case { 0,
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nBorcunuz kapanmıştır, "
                 "hesabınız sıfırlanmıştır. Teşekkür ederiz." },
             Case { 0.004,
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nBorcunuz kapanmıştır, "
                 "hesabınız sıfırlanmıştır. Teşekkür ederiz." },
             Case { -0.0049,
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nBorcunuz kapanmıştır, "
                 "hesabınız sıfırlanmıştır. Teşekkür ederiz." },
             Case { std::numeric_limits<double>::quiet_NaN(),
                 "Sayın Ayşe, Yıldız Market olarak bilginize:\nBorcunuz kapanmıştır, hesabınız "
                 "sıfırlanmıştır. Teşekkür ederiz." },
         }) {
        SCOPED_TRACE(c.balance);
        EXPECT_EQ(balanceStatusMessage(customerOwing(c.balance), market, lira),
            QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(balanceStatusMessage(customerOwing(5), std::nullopt, lira)
                    .startsWith(QStringLiteral("Sayın Ayşe, Kalvoren+ olarak")));
    // An empty business name falls back to the same default sender as a missing one.
    EXPECT_TRUE(balanceStatusMessage(customerOwing(5), QString(), lira)
                    .startsWith(QStringLiteral("Sayın Ayşe, Kalvoren+ olarak")));
}

TEST(CustomerMessagesTest, ReminderAndShareTexts)
{
    // The reminder also drops the sign: -75 is printed as ₺75,00.
    EXPECT_EQ(debtReminderMessage(customerOwing(-75), QStringLiteral("Yıldız"), lira),
        QStringLiteral("Sayın Ayşe, Yıldız olarak bilginize: güncel borç bakiyeniz ₺75,00'dir. "
                       "İlginiz için teşekkür ederiz."));
    EXPECT_TRUE(debtReminderMessage(customerOwing(5), std::nullopt, lira)
                    .startsWith(QStringLiteral("Sayın Ayşe, Kalvoreniz olarak")));
    EXPECT_EQ(shareLinkMessage(QStringLiteral("Ayşe"), QStringLiteral("Yıldız"),
                  QStringLiteral("https://x/y?t=abc")),
        QStringLiteral(
            "Merhaba Ayşe,\n\nYıldız defterindeki güncel hesabınızı aşağıdaki bağlantıdan "
            "görebilirsiniz. Uygulama indirmenize gerek yok.\n\nhttps://x/y?t=abc"));
}

TEST(CustomerMessagesTest, ChatOpensWithTheCustomerDetailsPhoneRule)
{
    QString opened;
    // The punctuation goes, leaving 05321234567, and the leading 0 gives way to the country code
    // 90. The text is percent-encoded as UTF-8, so ₺ becomes the three bytes E2 82 BA.
    const bool ok = openWhatsappChat(QStringLiteral("0 (532) 123-45-67"),
        QStringLiteral("Borç: ₺5"), [&](const QString &address) {
            opened = address;
            return true;
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(opened, "https://wa.me/905321234567?text=Bor%C3%A7%3A%20%E2%82%BA5");
    opened.clear();
    openWhatsappChat(QStringLiteral("123"), QStringLiteral("x"), [&](const QString &address) {
        opened = address;
        return false;
    });
    EXPECT_EQ(opened, "https://wa.me/123?text=x") << "a short number still makes an address";
}
