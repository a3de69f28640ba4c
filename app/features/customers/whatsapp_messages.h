#pragma once

// Balance messages that the shop sends from the receivables screen and after a saved entry.
// The program never sends anything itself: it opens a WhatsApp chat with the text typed in,
// and the user presses send.

#include <QString>

#include <functional>
#include <optional>

namespace kp {

/// Writes an amount as money (formatMoney with the currency the caller chose).
using MoneyFormatter = std::function<QString(double)>;
/// Opens an address in an outside application; true when something opened.
using UrlOpener = std::function<bool(const QString &address)>;

/// The phone digits of a click-to-chat address as the customer detail sends them: digits only;
/// a leading "00", then a leading "0" dropped; "90" in front of exactly ten digits; any other
/// length kept as it is (also empty).
QString whatsappDigits(const std::optional<QString> &storedPhone);

/// The digits WhatsApp accepts for a Turkish shop's customer, or none when the number cannot
/// be used: digits only, a leading "00" and then a leading "0" dropped, "90" put in front of
/// exactly ten digits, and at least twelve digits in the end.
std::optional<QString> whatsappPhone(const std::optional<QString> &phone);

/// The five-line reminder: greeting, the balance sentence (with the overdue days from 1 day
/// on), the closing sentence.
QString balanceReminderText(const QString &businessName, const QString &customerName,
    int daysOverdue, const MoneyFormatter &formatAmount, double amount);

/// The click-to-chat address: the phone digits as the path, the message percent-encoded as a
/// URI component in the query key "text" (a space is %20, a line break %0A).
QString whatsappChatAddress(const QString &digits, const QString &message);

/// Opens the chat in the WhatsApp app or the browser; answers whether the launcher opened it.
/// Without an opener the app's URL launcher (ui/url_launcher.h) is used.
bool launchWhatsappChat(const QString &digits, const QString &message, const UrlOpener &open = {});

} // namespace kp
