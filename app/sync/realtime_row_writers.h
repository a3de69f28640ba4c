#pragma once

// The direct writers of live sync: one server row of a directly written table (businesses,
// categories, products, customers, sales, sale_items, credits, payments, stock_movements,
// notes) inserted or updated in the ledger as synced (needs_sync 0, last_synced_at now). Each
// table's content columns, defaults and required keys are one entry of a table of writers, so
// every table follows the same rules:
//
//   - a new row is inserted with id, user_id, business_id and the content columns; created_at,
//     updated_at and version take their column defaults;
//   - an existing row (deleted or not) gets its content columns only: its keys, stamps,
//     version and deletion stay as they are;
//   - a missing key and a null value alike give the column's default (or null);
//   - a required key that is missing or of the wrong type fails the write, leaving nothing.

#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kp::sync {

/// Whether the table has a direct writer.
bool hasRealtimeWriter(const QString &table);

/// Writes the server row `record` of `table` into the ledger (insert or update by its "id").
/// Rows of payments and sale_items that carry no business id are written under
/// `fallbackBusinessId`, the business the rows arrived for. Throws on a missing or mistyped
/// required key and on any database error; nothing is written then.
void writeRemoteRow(db::SqliteConnection &c, const QString &table, const QJsonObject &record,
    const QString &fallbackBusinessId, const QDateTime &now);

} // namespace kp::sync
