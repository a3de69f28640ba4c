#pragma once

// The customers' kept totals, table customer_totals: per business and customer type, the
// counts and debt sums the home and the customer list show, kept by triggers on customers so a
// read costs one row per type, never a walk of the business's customers.
//
//   business_id, customer_type  the group ('' stands for a NULL in either)
//   listed             customers with is_active = 1 (the customer list's count)
//   listed_debt_kurus  their balances of at least 0.005, in kuruş (the list's receivable)
//   active             customers with is_active = 1 and no deleted_at (the home's count)
//   debtors            the active ones with a balance above 0 (the home's debtor count)
//   debt_kurus         those balances in kuruş (the home's receivable)
//   crumbs             customers with is_active = 1 and a balance above 0 that is no whole
//                      kuruş (or beyond the money limit)
//
// Money is kept as whole kuruş, CAST(ROUND(balance * 100) AS INTEGER) per row, so a sum is
// exact however many rows are added and taken away. Every writer of the program stores
// balances rounded to the kuruş (roundToKurus), and for such balances kuruş / 100 is the exact
// sum that SUM(balance) comes near to. A balance that is no whole kuruş (written before the
// rounding, or by another client) is counted in `crumbs`; while a group holds one, its sums
// are read by SUM(balance) over the rows as before, so the figure is never a rounded one.

#include "database/sqlite_connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kp::db {

/// The table's name. Its rows are derived from the customers' and change only with them.
inline constexpr char kCustomerTotalsTable[] = "customer_totals";

/// Derived data of this device (never uploaded, never part of the catalogue): triggers keep it
/// from every insert, update of the business, type, active flag, deletion mark or balance, and
/// delete of a customers row, whoever the writer is (forms, ledger, import, bulk inserter,
/// sync merge, an earlier release of the program). A file without the table or one of its
/// triggers, or with an earlier form of them, gets them made anew and filled from its rows in
/// one GROUP BY; a file that has them is not written. Keyed by its own existence, not by a
/// schema version: an earlier release reads and writes the file as before, and its writes keep
/// the totals too. (A REPLACE on customers would escape the triggers: SQLite deletes the row it
/// replaces without firing delete triggers. No writer replaces customers rows.)
void ensureCustomerTotals(SqliteConnection &c);

/// The figures of one business, of one customer type or of all.
struct CustomerTotals
{
    qint64 listed = 0;
    qint64 listedDebtKurus = 0;
    qint64 active = 0;
    qint64 debtors = 0;
    qint64 debtKurus = 0;
    qint64 crumbs = 0;
};

/// The statement readCustomerTotals runs: the business's group rows, of the type when
/// `byType` (then bound second), summed.
QString customerTotalsStatement(bool byType);

/// The kept figures of the business (of one customer type when given and not empty).
CustomerTotals readCustomerTotals(
    SqliteConnection &c, const QString &businessId, const std::optional<QString> &type = {});

/// What the business's active debtors owe (those the `debtors` column counts): the kept kuruş
/// of `kept`, the business's figures, or while a balance there is no whole kuruş, their
/// balances summed as they are stored (over the debtors' index).
double debtorsOwed(SqliteConnection &c, const QString &businessId, const CustomerTotals &kept);

/// The names of the triggers that keep the table.
const QStringList &customerTotalsTriggers();

} // namespace kp::db
