#pragma once

// The ledger records of one customer as a statement reads them: every live sale that is not
// cancelled, with its items. Items are read in groups of at most 500 sale ids, so a customer
// with thousands of records needs a handful of item queries and never an id list longer than
// 500 in one statement. Reads only.
//
//   auto task = loadStatementEntries(handle, customerId);
//   Result<QVector<StatementEntry>> entries = co_await task;

#include "core/result.h"
#include "features/reports/statement_data.h"

#include "database/database_handle.h"
#include "database/sqlite_connection.h"

#include <qcoro/qcorotask.h>

namespace kp {

/// The most sale ids one item query names.
inline constexpr int kStatementItemGroup = 500;

/// The customer's records on the caller's connection, in the order the table answers (the
/// statement sorts them). A sale whose one item is the placeholder line of an amount-only
/// credit sale ("Veresiye", "Credit") has no items.
QVector<StatementEntry> readStatementEntries(db::SqliteConnection &c, const QString &customerId);

/// readStatementEntries as one job of the database thread. Failure: "statement_read_failed"
/// with the database's reason.
QCoro::Task<Result<QVector<StatementEntry>>> loadStatementEntries(
    db::DatabaseHandle database, QString customerId);

} // namespace kp
