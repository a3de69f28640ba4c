#pragma once

// The ledger's balance rule in executable form: a customer's balance is the opening balance
// plus the live credit sales minus the live payments, rounded to the kuruş. Cash and plain
// sales add nothing; a cancelled or soft-deleted sale counts for nothing. The ledger rebuilds a
// balance with it after cancelling or deleting a sale, and the sync engine after rows came from
// other devices, so both always agree on what a balance is.
//
//   db::inTransaction(c, [&] { cancel(sale); recomputeCustomerBalance(c, *sale.customerId); });

#include <QString>

namespace kp::db {
class SqliteConnection;
}

namespace kp {

/// Sets the customer's `balance` from the ledger rows in one UPDATE (the sums a correlated
/// sub-query of it). Touches neither needs_sync nor updated_at: a rebuilt balance travels with
/// the customer's next upload and is not a change of its own. An id of no customer changes
/// nothing and is no failure; a database error reaches the caller.
void recomputeCustomerBalance(db::SqliteConnection &c, const QString &customerId);

} // namespace kp
