#pragma once

// The rules of the customer add form that do not need a screen: the required-field message,
// the account-less cap and the texts that depend on the customer's type. Whether two customers
// look like the same person is the customer search rule's (customer_search.h).

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kp {

/// Customers an account-less user may keep in one business.
inline constexpr int kGuestCustomerCap = 10;

/// The required-field message ("{0} zorunludur" with the label), or empty when the value has
/// a non-blank text.
QString requiredFieldMessage(const QString &value, const QString &label);

/// The longest name the customers table keeps, in UTF-16 code units (each Turkish letter
/// counts one); a longer one would be refused by the write, so the form refuses it first.
int customerNameMaxLength();

/// The name field's message: the required-field message for a blank name, "{0} en fazla {1}
/// karakter olabilir" (with "Müşteri adı" and the limit) for a trimmed name over the limit,
/// empty when the name fits.
QString customerNameError(const QString &name);

/// Whether an account-less user with this many customers must open an account first; never
/// where no backend is configured (no account can be opened there).
bool guestCapReached(int guestCustomers);

/// The same-name question's message for the trimmed name and the number of matches.
QString sameNameMessage(const QString &name, int matches);

/// The name field's hint: "Ad Soyad" for individuals, "Şirket veya yetkili adı" otherwise.
QString customerNameHint(const QString &customerType);

/// The trimmed text, or none when it is blank.
std::optional<QString> trimmedOrNone(const QString &text);

} // namespace kp
