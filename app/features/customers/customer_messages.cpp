/*
 * Builds the translated texts sent to a customer and hands a finished message to WhatsApp. The
 * balance notice picks its wording through balanceSign, while the reminder has a single wording.
 * Amounts are turned into text by the formatter the caller passes in.
 */
#include "features/customers/customer_messages.h"

#include "core/money.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

namespace {
// An empty stored name counts as no name, so a message never goes out with a blank sender.
QString nameOr(const std::optional<QString> &name, const QString &fallback)
{
    return name && !name->isEmpty() ? *name : fallback;
}
} // namespace

QString shareLinkMessage(
    const QString &customerName, const QString &businessName, const QString &link)
{
    return translate(QStringLiteral("Merhaba {0},\n\n{1} defterindeki güncel hesabınızı aşağıdaki "
                                    "bağlantıdan görebilirsiniz. Uygulama indirmenize gerek "
                                    "yok.\n\n{2}"),
        { customerName, businessName, link });
}

QString balanceStatusMessage(const db::Customer &customer,
    const std::optional<QString> &businessName, const MoneyFormatter &formatAmount)
{
    const QString sender = nameOr(businessName, QStringLiteral("Kalvoren+"));
    // The wording follows balanceSign rather than a comparison with zero, so the text agrees with
    // the balanceSign entry customerToMap gives the views.
    switch (balanceSign(customer.balance)) {
    case 1:
        return translate(QStringLiteral("Sayın {0}, {1} olarak bilginize:\nGüncel borç bakiyeniz "
                                        "{2}.\nİyi günler dileriz."),
            { customer.name, sender, formatAmount(customer.balance) });
    case -1:
        // The sentence itself says the customer is in credit, so the amount goes in without its
        // minus: a balance of -50 is formatted as 50.
        return translate(QStringLiteral("Sayın {0}, {1} olarak bilginize:\nTarafımızda {2} "
                                        "alacağınız bulunmaktadır.\nİyi günler dileriz."),
            { customer.name, sender, formatAmount(std::abs(customer.balance)) });
    default:
        return translate(QStringLiteral("Sayın {0}, {1} olarak bilginize:\nBorcunuz kapanmıştır, "
                                        "hesabınız sıfırlanmıştır. Teşekkür ederiz."),
            { customer.name, sender });
    }
}

QString debtReminderMessage(const db::Customer &customer,
    const std::optional<QString> &businessName, const MoneyFormatter &formatAmount)
{
    // The fallback sender is itself translated here, whereas balanceStatusMessage uses a fixed
    // literal.
    return translate(QStringLiteral("Sayın {0}, {1} olarak bilginize: güncel borç bakiyeniz "
                                    "{2}'dir. İlginiz için teşekkür ederiz."),
        { customer.name, nameOr(businessName, translate(QStringLiteral("Kalvoreniz"))),
            formatAmount(std::abs(customer.balance)) });
}

bool openWhatsappChat(
    const std::optional<QString> &storedPhone, const QString &message, const UrlOpener &open)
{
    return launchWhatsappChat(whatsappDigits(storedPhone), message, open);
}

} // namespace kp
