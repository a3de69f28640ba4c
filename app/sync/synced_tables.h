#pragma once

// The tables whose rows travel to the backend, and the orders in which the engine walks them.
// The names are fixed texts of the program (never input), so the counting and selecting code
// may put them into statements as they stand.

#include <QString>
#include <QStringList>

namespace kp::sync {

/// The 22 uploaded tables in upload order: parents before the rows that reference them
/// (businesses, categories, products, customers, sales, sale_items, orders, …, expenses).
const QStringList &uploadTableOrder();
/// The same 22 tables in the order in which the count of rows waiting for upload (all
/// businesses, used by the sign-out guard and the settings counters) walks them.
const QStringList &unsyncedCountOrder();
/// The same 22 tables in the order in which the backup status counts one business's waiting
/// rows.
const QStringList &backupCountOrder();
/// True for one of the 22 uploaded tables (exact, case-sensitive name).
bool isUploadedTable(const QString &table);

/// Ids bound by one statement of a set-based read or write ("id IN (…)"): SQLite takes at most
/// 999 parameters.
inline constexpr qsizetype kIdsPerStatement = 500;
/// "?,?,…,?" with n marks (n ≥ 1), to close an "IN (" of n bound ids.
QString placeholderList(qsizetype n);

} // namespace kp::sync
