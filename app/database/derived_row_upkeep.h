#pragma once

// The derived rows this device keeps beside the customers (their search keys, their kept
// totals) are kept by triggers for every writer, row by row, and the history tables' indexes
// by SQLite, row by row. A write of very many new rows at once (a first download) pays for
// them row by row: pausing the upkeep drops those triggers and indexes, and the rebuild makes
// them anew and fills the derived tables once from all the rows.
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

#include <QList>
#include <QString>

#include <utility>

namespace kp::db {

/// Drops the triggers that keep the customers' search keys and totals and the non-unique
/// indexes of the tables that hold the ledger's history (pausedIndexes; each one the file held
/// is kept with its statement in the table paused_indexes until the rebuild), and marks the overdue
/// figures unbuilt and drops their triggers (their background build keeps each customer once,
/// after the rows are in). With no trigger on a table, a row's insert keeps no statement
/// journal.
/// Inside the caller's transaction; a ledger already paused is left as it is.
void pauseDerivedRowUpkeep(SqliteConnection &c);

/// Drops only the triggers of the customers' search keys and totals, for a write of many new
/// customers into a ledger with fewer (an import): rebuildDerivedRows then builds the keys and
/// totals once. The indexes and the overdue figures are kept row by row as before. Inside the
/// caller's transaction.
void pauseCustomerKeyUpkeep(SqliteConnection &c);

/// Whether the upkeep is paused (a trigger of it is missing, or indexes it dropped are kept
/// in paused_indexes to be made again).
bool derivedRowUpkeepPaused(SqliteConnection &c);

/// The indexes a pause drops, by name with the statement that makes each: the catalogue's and
/// the query indexes' non-unique indexes of customers, sales, sale_items, credits, payments,
/// stock_movements, orders and order_items. The unique ones stay, so rows that break them are
/// refused while they come.
const QList<std::pair<QString, QString>> &pausedIndexes();

/// Makes again the indexes a pause dropped, each by the statement the file held, and forgets
/// them (the opening's repair of a ledger left paused, before the keys and totals are built);
/// writes nothing when no pause dropped any. An index a file never had is never made here.
void restorePausedIndexes(SqliteConnection &c);

/// Makes the paused indexes and triggers anew and refills the search keys (with their gram
/// index and sort keys) and the kept totals from every customers row, and makes the overdue
/// figures' triggers again with the figures to be built in the background; a ledger not paused
/// is not written. Inside the caller's transaction.
void rebuildDerivedRows(SqliteConnection &c);

} // namespace kp::db
