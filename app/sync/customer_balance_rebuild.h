#pragma once

// Balances set again from the ledger rows after rows came from elsewhere. The running figure
// the ledger keeps step by step cannot follow a credit written on another device, a payment
// merged from the server or a sale cancelled elsewhere; the rule of customer_balance_rule.h
// (features/ledger) can, so the sync engine applies that one rule: to one customer after a
// realtime ledger change, to every active customer of the business after a download.
//
//   auto rebuilding = recomputeCustomerBalance(handle, customerId);
//   Result<> done = co_await rebuilding;

#include "core/result.h"
#include "database/database_handle.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp::sync {

/// One customer's balance rebuilt on the database thread; completes when the statement has
/// run. A failing statement is the caller's failure; an unknown id changes nothing.
QCoro::Task<Result<>> recomputeCustomerBalance(db::DatabaseHandle database, QString customerId);

/// Rebuilds, one after the other, the balance of every active, not deleted customer of the
/// business (by name), each in its own statement; returns how many were rebuilt. A failure
/// stops the pass at that customer and reaches the caller (the ones before it stay rebuilt
/// unless the caller's transaction rolls back). Run it inside a transaction: outside one,
/// every customer's update commits on its own.
int rebuildActiveCustomerBalances(db::SqliteConnection &c, const QString &businessId);

} // namespace kp::sync
