/*
 * Turns an order with its items into one message and packs a text into a WhatsApp address. The
 * summary is gathered as a list of lines, with fixed wording passed through translate() and
 * quantities, dates and money through the shared formatters, and joined only at the end. Amounts
 * are printed as the rows hold them; nothing is added up here. The address function takes any
 * finished text, so the two steps stay independent.
 */
#include "features/orders/order_share_text.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/whatsapp_messages.h"
#include "features/orders/order_status.h"
#include "features/orders/order_texts.h"

namespace kp {

QString productWebAddress()
{
    // The address the printed documents name too.
    return QStringLiteral("kalvoren.com.tr/kalvoren-plus");
}

QString orderSummaryText(const QString &businessName, const std::optional<QString> &businessPhone,
    const QString &currency, const QString &dealerName, const OrderWithItems &owi)
{
    const db::Order &order = owi.order;
    QStringList lines;
    lines << QLatin1Char('*') + businessName + QLatin1Char('*');
    lines << translate(QStringLiteral("Sipariş: {0}"), { order.orderNumber });
    lines << translate(QStringLiteral("Bayi: {0}"), { dealerName });
    // An order without a delivery day gets no line. The day is taken in local time, so a late UTC
    // evening may print as the next date.
    if (order.deliveryDate) {
        lines << translate(
            QStringLiteral("Teslim: {0}"), { formatWeekdayDate(localDay(*order.deliveryDate)) });
    }
    lines << QString();
    for (const db::OrderItem &item : owi.items) {
        lines << QStringLiteral("• ") + formatShareQuantity(item.quantity) + QLatin1Char(' ')
                + item.unit + QLatin1Char(' ') + item.productName + QStringLiteral(" — ")
                + formatMoney(item.totalAmount, currency);
    }
    lines << QString();
    if (order.discountAmount > 0) {
        lines << translate(
            QStringLiteral("İskonto: -{0}"), { formatMoney(order.discountAmount, currency) });
    }
    lines << translate(
        QStringLiteral("*TOPLAM: {0}*"), { formatMoney(order.totalAmount, currency) });
    // A note of only spaces counts as none. Each optional block brings its own blank line, so
    // leaving one out leaves no double gap.
    const QString note = order.notes.value_or(QString()).trimmed();
    if (!note.isEmpty())
        lines << QString() << translate(QStringLiteral("Not: {0}"), { note });
    if (parseOrderStatus(order.status) == OrderStatus::delivered)
        lines << QString() << translate(QStringLiteral("Teslim edildi."));
    const QString phone = businessPhone.value_or(QString()).trimmed();
    if (!phone.isEmpty())
        lines << QString() << translate(QStringLiteral("İletişim: {0}"), { phone });
    lines << QString();
    lines << translate(QStringLiteral("_Bilgilendirme amaçlıdır, mali belge değildir._"));
    lines << QStringLiteral("_Kalvoren Plus ile hazırlandı · ") + productWebAddress()
            + QLatin1Char('_');
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).trimmed();
}

QString orderWhatsappAddress(const std::optional<QString> &dealerDigits, const QString &text)
{
    if (dealerDigits)
        return whatsappChatAddress(*dealerDigits, text);
    // The five characters left unescaped match URI component encoding; line breaks become %0A and
    // Turkish letters their UTF-8 bytes.
    return QStringLiteral("whatsapp://send?text=")
        + QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()")));
}

} // namespace kp
