#pragma once

// A product's stock is the sum of its live stock movements ("IN" adds its converted quantity,
// every other type takes it away). Stock written before that rule held without a movement (a
// product's first stock, a stock typed into the product form, an import) gets, once per ledger,
// the one balancing movement that makes the sum equal to the stock the product holds: a
// "manual" movement whose id is derived from the product's (stockOpeningId), so the server,
// which balances its own rows the same way, and every copy hold one and the same row.
//
//   business_id, product_id  the product's; movement_type "IN" or "OUT" by the difference's sign
//   quantity                 the difference, as converted_quantity, in the product's unit
//   needs_sync               1 only for a product that never reached the server (its balancing
//                            row goes up with it); the server makes its own for the others
//
// Keyed by its own mark (table stock_openings_mark), not by a schema version: a ledger written
// by an earlier release is balanced at its first opening by this one, and never again.

#include "database/sqlite_connection.h"

#include <QString>

namespace kp::db {

/// The table whose existence says the ledger's stock was balanced.
inline constexpr char kStockOpeningsMarkTable[] = "stock_openings_mark";

/// The stock its live movements give the product of the outer row, which must be named
/// "products": a correlated sub-query, shared by every reader and rebuild of the rule.
QString movementStockSql();

/// The id of a product's balancing movement: the MD5 of "stock-opening:" and the product id,
/// written as a UUID (the server derives it the same way).
QString stockOpeningId(const QString &productId);

/// Writes the balancing movements and the mark, once; a ledger with the mark is not written.
/// Runs inside the opening's transaction.
void ensureStockOpenings(SqliteConnection &c);

} // namespace kp::db
