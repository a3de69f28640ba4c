#pragma once

// The finance side's SQL over `daily_incomes`, `expenses`, `supplier_payments`, `suppliers`
// and `invoices`. Every read answers live rows of one business only, newest first; every call
// runs on the database thread inside the caller's job and raises on a database error.
//
//   auto task = handle.job([=](SqliteConnection &c) {
//       return FinanceRepository::getExpenses(c, businessId, start, end, 500); }, failure);
//
// Soft deletes and updates name the business as well as the id: a row of another business is
// never touched, and an id that matches no live row of the business is "not_found".

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// The expenses of a time range.
struct ExpenseTotals
{
    int count = 0;
    double amount = 0;
    bool operator==(const ExpenseTotals &) const = default;
};

/// The business's expenses that are not deleted and whose `expense_date` (not the day they
/// were typed in) lies from start to end, both inclusive: one aggregate query, so the figures
/// stay right beyond any list cap. Raises on a database error; runs on the database thread.
ExpenseTotals expenseTotals(db::SqliteConnection &c, const QString &businessId,
    const QDateTime &start, const QDateTime &end);

class FinanceRepository
{
public:
    /// Incomes dated from start to end (both inclusive), of one type when given.
    static QVector<db::DailyIncome> getDailyIncomes(db::SqliteConnection &c,
        const QString &businessId, const QDateTime &start, const QDateTime &end,
        const std::optional<QString> &incomeType = std::nullopt);
    /// Supplier ledger entries, filtered by each bound and the entry type only when given.
    static QVector<db::SupplierPayment> getSupplierPayments(db::SqliteConnection &c,
        const QString &businessId, const std::optional<QDateTime> &start = std::nullopt,
        const std::optional<QDateTime> &end = std::nullopt,
        const std::optional<QString> &entryType = std::nullopt);
    /// The newest `limit` expenses dated from start to end (both inclusive).
    static QVector<db::Expense> getExpenses(db::SqliteConnection &c, const QString &businessId,
        const QDateTime &start, const QDateTime &end, int limit);
    /// Live suppliers by name (plain text order).
    static QVector<db::Supplier> getSuppliers(db::SqliteConnection &c, const QString &businessId);
    /// The live income of the business and type in the local calendar day of `date` (from its
    /// midnight, the next midnight excluded). Raises when two live rows share that day.
    static std::optional<db::DailyIncome> findDailyIncomeOfDay(db::SqliteConnection &c,
        const QString &businessId, const QDateTime &date, const QString &incomeType);
    /// Σ invoice totals dated from start to end (both inclusive).
    static double purchasesTotal(db::SqliteConnection &c, const QString &businessId,
        const QDateTime &start, const QDateTime &end);

    /// Writes a found income back with a new amount and description; raises "not_found" when
    /// the row is no longer a live row of its business.
    static void replaceDailyIncome(db::SqliteConnection &c, const db::DailyIncome &row);

    /// Marks the live row of the business deleted (needs_sync 1, updated_at and deleted_at
    /// now); raises AppFailure "not_found" when no live row of the business has that id.
    static void softDeleteSupplierPayment(db::SqliteConnection &c, const QString &businessId,
        const QString &id, const QDateTime &now);
    static void softDeleteDailyIncome(db::SqliteConnection &c, const QString &businessId,
        const QString &id, const QDateTime &now);
    static void softDeleteExpense(db::SqliteConnection &c, const QString &businessId,
        const QString &id, const QDateTime &now);
};

} // namespace kp
