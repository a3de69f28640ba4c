#pragma once

// The derived rows this device keeps beside the customers (their search keys, their kept
// totals) are kept by triggers for every writer, row by row. A write of very many new rows at
// once (a first download) pays for them row by row: pausing the upkeep drops those triggers,
// and the rebuild makes them anew and fills the derived tables once from all the rows.
//
//   inTransaction(c, [&] { pauseDerivedRowUpkeep(c); });
//   … many pages, each in its own transaction …
//   inTransaction(c, [&] { rebuildDerivedRows(c); });
//
// A ledger left paused (the program killed mid-way) is rebuilt at its next opening: the
// opening's self-heal makes the missing triggers anew and fills the tables from the rows, so
// no key or figure stays unbuilt. While paused, the keys and totals lag behind (a search may
// miss a customer written meanwhile) until the rebuild.

#include "database/sqlite_connection.h"

namespace kp::db {

/// Drops the triggers that keep the customers' search keys and totals. Inside the caller's
/// transaction; a ledger already paused is left as it is.
void pauseDerivedRowUpkeep(SqliteConnection &c);

/// Whether the upkeep is paused (a trigger of it is missing).
bool derivedRowUpkeepPaused(SqliteConnection &c);

/// Makes the paused triggers anew and refills the search keys (with their gram index and sort
/// keys) and the kept totals from every customers row; a ledger not paused is not written.
/// Inside the caller's transaction.
void rebuildDerivedRows(SqliteConnection &c);

} // namespace kp::db
