#pragma once

// The rules of one customer's page that do not need the database: the delete question's text
// and the balance correction's input. (The avatar's letters: customerInitials, customer_maps.h.)

#include "features/customers/whatsapp_messages.h"

#include <QString>

#include <optional>

namespace kp {

/// The delete question's own text when the customer still has an open balance (by the one
/// balance-sign rule): who owes how much, and that sales stay in the reports. None for a settled
/// balance, where the dialog's default text is enough.
std::optional<QString> customerDeleteMessage(
    const QString &name, double balance, const MoneyFormatter &formatAmount);

/// The balance field's first text: the balance as a money field holds it ("120,00" in Turkish),
/// a leading minus when the customer is owed.
QString balanceCorrectionText(double balance);

/// The corrected balance typed by the user, read by the one money reader (a leading "-" for
/// what the customer is owed, so "1.250" is 1250 and "1.250,50" is 1250.5); none when the text
/// is blank, refused or beyond the money limit, so nothing is stored.
std::optional<double> parseBalanceCorrection(const QString &text);

/// What the balance field shows next to itself for its text (translated): the money reader's
/// refusal, the money limit, or an empty text.
QString balanceCorrectionError(const QString &text);

} // namespace kp
