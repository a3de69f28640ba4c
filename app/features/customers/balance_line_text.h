#pragma once

#include <QString>

namespace kp {

/// A customer's balance as a line, by the balance-sign rule: `debtKey` with the amount ("Borç:
/// {0}", "Mevcut borç: {0}") for a debt or nothing owed, "Alacak ₺20,00" for a credit, never a
/// minus sign. Every picker and list that writes a customer's balance in a line uses it.
QString balanceLineText(const QString &debtKey, double balance, const QString &currency);

} // namespace kp
