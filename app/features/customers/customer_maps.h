#pragma once

// Customers as the screens bind them: plain maps with the fields the views show.

#include "database/rows/customer.h"

#include <QVariantMap>

namespace kp {

/// The roles every customer map carries.
QStringList customerMapKeys();

/// id, businessId, name, phone ("" when none), balance, customerType, isFavorite, createdAt,
/// updatedAt, initials (up to two letters, "?" for an empty name), balanceSign (+1 owes, 0
/// settled, -1 in credit: the views colour and word a balance by it, never by its raw sign).
QVariantMap customerToMap(const db::Customer &customer);

/// The badge letters of a name: the first character of each of the first two space-separated
/// parts, upper-cased by the plain rule (i becomes I); "?" for an empty name.
QString customerInitials(const QString &name);

} // namespace kp
