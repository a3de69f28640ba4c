#pragma once

// The quick entry's customer picker offers the typed text as a new customer's name only where
// that makes sense. Which customers the text finds is the customer search rule
// (features/customers/customer_search.h), the same as everywhere else.

#include "features/customers/balance_line_text.h"

#include <QString>

namespace kp {

/// Whether the typed text may become a new customer's name: at least two characters once
/// trimmed, and no existing customer has that name (the same-name rule of the duplicate check).
bool offersNewName(const QString &typed, bool exactNameExists);

} // namespace kp
