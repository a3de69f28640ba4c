/*
 * Builds a WhatsApp chat link with a prefilled message and opens it. whatsappDigits normalises a
 * stored phone, and whatsappPhone adds a minimum length on top of it. whatsappChatAddress joins
 * digits and encoded text into the link, which launchWhatsappChat hands to the given opener or
 * else to the shared launcher.
 */
#include "features/customers/whatsapp_messages.h"

#include "core/translation_service.h"
#include "ui/url_launcher.h"

namespace kp {

namespace {
const QString kChatService = QStringLiteral("https://wa.me");

} // namespace

QString whatsappDigits(const std::optional<QString> &storedPhone)
{
    QString digits;
    for (const QChar c : storedPhone.value_or(QString())) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    // The order of the three steps matters. 0090 and ten digits lose the 00 and stay at twelve; 0
    // and ten digits lose the 0, are then exactly ten long and get 90 in front.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() == 10)
        digits.prepend(QLatin1String("90"));
    return digits;
}

std::optional<QString> whatsappPhone(const std::optional<QString> &phone)
{
    const QString digits = whatsappDigits(phone);
    // Twelve is the length of 90 plus ten digits; a missing phone has no digits and ends here too.
    if (digits.size() < 12)
        return std::nullopt;
    return digits;
}

QString balanceReminderText(const QString &businessName, const QString &customerName,
    int daysOverdue, const MoneyFormatter &formatAmount, double amount)
{
    const QString money = formatAmount(amount);
    // Zero and negative days take the sentence without "vadesi geçmiş", so a debt not yet due is
    // not called overdue.
    const QString balance = daysOverdue < 1
        ? translate(QStringLiteral("{0} defterinde {1} tutarında bakiyeniz görünüyor."),
            { businessName, money })
        : translate(QStringLiteral("{0} defterinde {1} tutarında vadesi geçmiş bakiyeniz "
                                   "görünüyor ({2} gün)."),
            { businessName, money, daysOverdue });
    // The two empty entries become the blank lines around the balance sentence.
    const QStringList lines { translate(QStringLiteral("Merhaba {0},"), { customerName }),
        QString(), balance, QString(),
        translate(QStringLiteral("Uygun olduğunuzda beklerim. İyi çalışmalar.")) };
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString whatsappChatAddress(const QString &digits, const QString &message)
{
    // encodeURIComponent's unreserved set: letters, digits and - _ . ! ~ * ' ( )
    const QByteArray text = message.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()"));
    return kChatService + QLatin1Char('/') + digits + QStringLiteral("?text=")
        + QString::fromLatin1(text);
}

bool launchWhatsappChat(const QString &digits, const QString &message, const UrlOpener &open)
{
    const QString address = whatsappChatAddress(digits, message);
    if (open)
        return open(address);
    return UrlLauncher::instance().open(address);
}

} // namespace kp
