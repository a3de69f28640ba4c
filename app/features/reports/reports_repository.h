#pragma once

// The SQL behind the reports: everything one report load shows, read in one job of the
// database thread, so the figures of a load all come from one state of the ledger.
//
//   auto task = handle.job([=](SqliteConnection &c) {
//       return readReport(c, businessId, range); }, failure);
//
// Totals and counts are SQL aggregates over the whole range; the lists hold at most
// kReportListCap rows each (the newest sales and expenses, the largest debts, the lowest
// stock). The trend is summed per local day by SQL over its at most 30 days, so it stays right
// however many sales the range holds. Cancelled and deleted rows count nowhere.

#include "features/ledger/transaction_repository.h"
#include "features/reports/report_period.h"

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// Every report list holds at most this many rows; its total counts them all.
inline constexpr int kReportListCap = 5000;

/// One ledger row of a report list.
struct ReportSaleRow
{
    QString id;
    /// Empty when the sale has no customer.
    QString customerId;
    /// The customer's name; none when the sale has no customer or the customer is not found.
    std::optional<QString> customerName;
    QString saleType;
    double amount = 0;
    QDateTime saleDate;
    bool operator==(const ReportSaleRow &) const = default;
};

/// One day of the sales trend: sales (credit and cash) and payments of that local day.
struct TrendPoint
{
    QDate day;
    double sales = 0;
    double payments = 0;
    bool operator==(const TrendPoint &) const = default;
};

/// One best seller: the sale items of one product name.
struct ProductSalesRow
{
    QString name;
    double quantity = 0;
    double amount = 0;
    bool operator==(const ProductSalesRow &) const = default;
};

/// The stock value (sale price × stock) of one category and its share of the whole.
struct CategoryStockShare
{
    /// The category's own name, or a text key ("Kategorisiz", "Silinmiş kategori") when
    /// `nameIsKey`, shown through translate().
    QString name;
    bool nameIsKey = false;
    double value = 0;
    double percent = 0;
    bool operator==(const CategoryStockShare &) const = default;
};

struct ReportDebtorRow
{
    QString customerId;
    QString name;
    QString phone;
    double balance = 0;
    bool operator==(const ReportDebtorRow &) const = default;
};

struct LowStockRow
{
    QString productId;
    QString name;
    double stock = 0;
    double minimum = 0;
    double salePrice = 0;
    bool operator==(const LowStockRow &) const = default;
};

/// One expense of a report list.
struct ReportExpenseRow
{
    QString id;
    /// The stored category key.
    QString category;
    /// Empty when there is none.
    QString description;
    double amount = 0;
    QDateTime expenseDate;
    bool operator==(const ReportExpenseRow &) const = default;
};

/// What one load read. A part whose read failed holds its fallback, as each field says.
struct ReportSnapshot
{
    ReportRange range;
    /// The newest live, not cancelled rows of the range, newest first; empty when unreadable.
    QVector<ReportSaleRow> sales;
    /// None when the totals could not be read.
    std::optional<PeriodTotals> periodTotals;
    QVector<TrendPoint> trend;
    /// At most 5, largest amount first, from the items of the listed sales.
    QVector<ProductSalesRow> topProducts;
    /// Largest value first; the stock now, whatever the range.
    QVector<CategoryStockShare> categoryShares;
    /// Customers who owe, largest balance first; empty and 0 when unreadable.
    QVector<ReportDebtorRow> receivables;
    double receivablesTotal = 0;
    int receivablesCount = 0;
    /// Products at or below their minimum, lowest stock first; none when unreadable (the
    /// previous list stays).
    std::optional<QVector<LowStockRow>> lowStock;
    int lowStockCount = 0;
    /// Expenses dated in the range, newest first; empty and 0 when unreadable.
    QVector<ReportExpenseRow> expenses;
    double expensesAmount = 0;
    int expensesCount = 0;
};

/// Everything a report of the business over the range shows. Raises only when the trend or
/// the best sellers cannot be read; every other part falls back as ReportSnapshot says.
ReportSnapshot readReport(
    db::SqliteConnection &c, const QString &businessId, const ReportRange &range);

/// The daily sums of the trend's days (trendDays of the range), one point per day in order.
QVector<TrendPoint> readSalesTrend(
    db::SqliteConnection &c, const QString &businessId, const ReportRange &range);

/// The five best sellers among the items of these sales (credit and cash rows only); sale
/// items are read 500 sales at a time. Items of one product name are one row.
QVector<ProductSalesRow> readTopProducts(
    db::SqliteConnection &c, const QVector<ReportSaleRow> &sales);

/// The business's stock value per category of its active products: "Kategorisiz" for none,
/// "Silinmiş kategori" for a category that is gone or switched off (one row per such id).
QVector<CategoryStockShare> readCategoryShares(db::SqliteConnection &c, const QString &businessId);

} // namespace kp
