#pragma once

// The dashboard's figures of one business, read from the local ledger in one job of the
// database thread: counts and sums by SQL, and only the short lists (10 low-stock products, 5
// recent records, the first page of debtors) as rows. Money figures are read only when the caller
// may see money; otherwise they stay 0 or empty. "Active" means is_active = 1 and not deleted.

#include "core/result.h"

#include "database/database_handle.h"
#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The load state of the dashboard; "DashboardState." followed by the member name.
enum class DashboardState { initial, loading, loaded, error };
QString toString(DashboardState state);

/// A customer who owes the business, with only what the debtor list shows: a business may have
/// thousands of debtors, and their full records are never needed here.
struct DashboardDebtor
{
    QString id;
    QString name;
    std::optional<QString> phone;
    double balance = 0;
    bool operator==(const DashboardDebtor &) const = default;
};

/// What the dashboard shows of one business. The empty value has zero counts and sums and
/// empty lists.
struct DashboardData
{
    int totalProducts = 0;
    int totalCustomers = 0;
    /// Sum of the positive balances of active customers; 0 for staff.
    double totalReceivable = 0;
    /// At most 10 active products at or below their minimum stock, lowest stock first.
    QVector<db::Product> lowStockProducts;
    /// The 5 newest live ledger rows (every type and status); empty for staff.
    QVector<db::Sale> recentSales;
    /// Customer id → name for the customers recentSales refers to.
    QHash<QString, QString> customerNames;
    /// The first page of the active customers with a positive balance, largest first; the
    /// debtors sheet reads the next pages as it is scrolled. Empty for staff.
    QVector<DashboardDebtor> debtors;
    /// How many active customers have a positive balance; 0 for staff.
    int debtorCount = 0;
    /// Money that came in today: cash sales and payments, each payment once; 0 for staff.
    double todayCollected = 0;
    /// The business's currency ("TRY" when it has none).
    QString currency = QStringLiteral("TRY");
};

/// How many low-stock products the dashboard lists at most.
inline constexpr int kLowStockListLimit = 10;
/// How many recent ledger rows the dashboard lists.
inline constexpr int kRecentSalesLimit = 5;
/// How many debtors one page of the debtors sheet holds.
inline constexpr int kDebtorPageSize = 50;
/// The most debtors a reload reads again to keep the sheet where it was; further pages come
/// back as the sheet is scrolled to them.
inline constexpr int kDebtorReloadLimit = 20 * kDebtorPageSize;

/// Reads the dashboard's figures. Every read raises on a database error and runs on the
/// database thread (the caller's job).
namespace dashboard_sql {

/// The whole figure set; money figures only when canSeeMoney. `startOfToday` bounds today's
/// collections. The debtors are read as far as `debtorsListed` reaches (whole pages, at least
/// one, at most kDebtorReloadLimit rows), so a reload keeps the pages the sheet has listed.
DashboardData readDashboard(db::SqliteConnection &c, const QString &businessId, bool canSeeMoney,
    const QDateTime &startOfToday, int debtorsListed = 0);
/// `limit` debtors from the `offset`-th on, largest balance first (ties by id).
QVector<DashboardDebtor> debtorsPage(
    db::SqliteConnection &c, const QString &businessId, int offset, int limit);
/// Active products at or below their minimum (a minimum of 0 counts once stock is 0 or less).
int countLowStockProducts(db::SqliteConnection &c, const QString &businessId);
/// The first 10 of them, lowest stock first.
QVector<db::Product> lowStockProducts(db::SqliteConnection &c, const QString &businessId);
/// Cash sales and payments of the business from startOfToday on, each payment once.
double todayCollected(
    db::SqliteConnection &c, const QString &businessId, const QDateTime &startOfToday);
/// Sum of every live ledger row of the business from startOfToday on.
double todaySalesTotal(
    db::SqliteConnection &c, const QString &businessId, const QDateTime &startOfToday);
/// The user's live, not cancelled ledger rows dated from start to end inclusive.
int countUserRecords(db::SqliteConnection &c, const QString &businessId, const QString &userId,
    const QDateTime &start, const QDateTime &end);

} // namespace dashboard_sql

/// countLowStockProducts on the database thread.
QCoro::Task<Result<int>> countLowStockProducts(db::DatabaseHandle database, QString businessId);
/// lowStockProducts on the database thread.
QCoro::Task<Result<QVector<db::Product>>> lowStockProducts(
    db::DatabaseHandle database, QString businessId);
/// The user's records from local midnight up to now (of the given moment).
QCoro::Task<Result<int>> countTodayRecords(
    db::DatabaseHandle database, QString businessId, QString userId, QDateTime now);

} // namespace kp
