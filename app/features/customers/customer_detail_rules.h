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

/// The balance field's first text: two decimals, a point, a leading minus when negative.
QString balanceCorrectionText(double balance);

/// The corrected balance typed by the user: every "," read as "."; none when the text is not a
/// number or not a finite one (so "1.234,50", "inf" and "nan" are refused and nothing is
/// stored).
std::optional<double> parseBalanceCorrection(const QString &text);

} // namespace kp
