#pragma once

// What an order looks like when it is sent to the dealer: a plain text for WhatsApp (bold
// with *…*, italics with _…_) and the WhatsApp address that carries it.

#include "features/orders/order_draft.h"

#include <QString>

#include <optional>

namespace kp {

/// The address of the product's web page, in the share text's footer.
QString productWebAddress();

/// The order summary line by line: business, order number, dealer, delivery day, items,
/// discount, total, note, delivered mark, contact, the disclaimer and the footer.
QString orderSummaryText(const QString &businessName, const std::optional<QString> &businessPhone,
    const QString &currency, const QString &dealerName, const OrderWithItems &order);

/// "whatsapp://send?text=…" without a number (WhatsApp asks for the recipient), else the
/// click-to-chat address with the number; the text percent-encoded as a URI component.
QString orderWhatsappAddress(const std::optional<QString> &dealerDigits, const QString &text);

} // namespace kp
