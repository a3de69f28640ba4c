#pragma once

// The texts the customer detail sends through WhatsApp: the balance link, a notice of the
// current balance and a debt reminder, with the phone rule of those buttons (which, unlike the
// receivables screen's rule, keeps numbers of any length).

#include "features/customers/whatsapp_messages.h"

#include "database/rows/customer.h"

#include <QString>

#include <optional>

namespace kp {

/// "Merhaba {0}, …" with the business name and the balance link.
QString shareLinkMessage(
    const QString &customerName, const QString &businessName, const QString &link);

/// One of three notices by the sign of the balance (a settled or unreadable balance gives the
/// "closed account" notice). Without a business name the sender is "Kalvoren+".
QString balanceStatusMessage(const db::Customer &customer,
    const std::optional<QString> &businessName, const MoneyFormatter &formatAmount);

/// The reminder of a debt with the amount without sign. Without a business name the sender is
/// the translation of "Kalvoreniz".
QString debtReminderMessage(const db::Customer &customer,
    const std::optional<QString> &businessName, const MoneyFormatter &formatAmount);

/// Opens the chat for a stored phone number with the message; answers whether it opened.
bool openWhatsappChat(
    const std::optional<QString> &storedPhone, const QString &message, const UrlOpener &open = {});

} // namespace kp
