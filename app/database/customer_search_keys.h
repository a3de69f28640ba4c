#pragma once

// The customers' search keys, table customer_search_keys (customer_id, business_id, name_key,
// text_key, phone_key): the folded forms the customer search compares typed text with.
//
//   name_key   searchFold(name)
//   text_key   searchFold(name), searchFold(email), searchFold(company_name), joined by char(31)
//   phone_key  phoneKey(phone), "" without one

#include "database/sqlite_connection.h"

namespace kp::db {

/// The table's name. Its rows are derived from the customers' and change only with them, so
/// table watchers are never told about it.
inline constexpr char kCustomerSearchKeysTable[] = "customer_search_keys";

/// The customers' search keys: the folded forms that the customer search compares typed text
/// with, stored beside the rows so a search folds only the typed text, never every row. They
/// are derived data of this device (never uploaded, never part of the catalogue): triggers
/// keep them from every write to a customer's name, e-mail, company, phone or business,
/// whoever the writer is (forms, import, sync merge, an earlier release of the program), and a
/// file without them gets them, filled from its rows, at its next opening. Keyed by its own
/// existence, not by a schema version: an earlier release reads and writes the file as before.
void ensureCustomerSearchKeys(SqliteConnection &c);

} // namespace kp::db
