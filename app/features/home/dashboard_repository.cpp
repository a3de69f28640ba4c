#include "features/home/dashboard_repository.h"

#include "core/translation_service.h"

#include "database/list_statements.h"
#include "database/migrations/customer_totals.h"
#include "database/record_statements.h"

#include <algorithm>

namespace kp {

using db::SqliteConnection;

QString toString(DashboardState state)
{
    switch (state) {
    case DashboardState::initial:
        return QStringLiteral("DashboardState.initial");
    case DashboardState::loading:
        return QStringLiteral("DashboardState.loading");
    case DashboardState::loaded:
        return QStringLiteral("DashboardState.loaded");
    case DashboardState::error:
        break;
    }
    return QStringLiteral("DashboardState.error");
}

namespace dashboard_sql {

namespace {

const QString kActive = QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL");
/// An active customer who owes the business: the condition of the debtors' partial index, term
/// for term, so the count, the sum and every page are read off that index alone.
const QString kDebtor
    = QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL AND balance > 0");

// The home's list statements, each built here only.

/// The newest live ledger rows of the business.
QString recentSalesSql()
{
    return QStringLiteral("SELECT ") + db::Sale::table().selectList()
        + QStringLiteral(" FROM sales WHERE business_id = ? AND deleted_at IS NULL ORDER BY "
                         "sale_date DESC, rowid DESC LIMIT ")
        + QString::number(kRecentSalesLimit);
}

/// A page of the debtors (business, limit, offset).
QString debtorsPageSql()
{
    return QStringLiteral("SELECT id, name, phone, balance FROM customers WHERE ") + kDebtor
        + QStringLiteral(" ORDER BY balance DESC, id DESC LIMIT ? OFFSET ?");
}

/// The first products at or below their minimum, lowest stock first, off the product list's
/// stock order (named: the index of the active products would sort the whole business).
QString lowStockSql()
{
    return QStringLiteral("SELECT ") + db::Product::table().selectList()
        + QStringLiteral(" FROM products INDEXED BY idx_products_list_stock WHERE ") + kActive
        + QStringLiteral(" AND stock_quantity <= min_stock_level ORDER BY stock_quantity ASC, "
                         "name ASC LIMIT ")
        + QString::number(kLowStockListLimit);
}

const db::ListStatementFamily kDashboardStatements(QStringLiteral("home"), [] {
    const QString b = QStringLiteral("b");
    return QVector<db::ListStatement> {
        { QStringLiteral("recent"), recentSalesSql(), { b } },
        { QStringLiteral("debtors"), debtorsPageSql(), { b, 50, 100 } },
        { QStringLiteral("low stock"), lowStockSql(), { b } },
    };
});

/// Customer id → name of the given customers, deleted or not (a recent row may name one).
QHash<QString, QString> customerNames(SqliteConnection &c, const QVector<db::Sale> &sales)
{
    QStringList ids;
    for (const db::Sale &s : sales)
        if (s.customerId && !ids.contains(*s.customerId))
            ids << *s.customerId;
    QHash<QString, QString> names;
    if (ids.isEmpty())
        return names;
    QStringList marks;
    QVariantList args;
    for (const QString &id : ids) {
        marks << QStringLiteral("?");
        args << id;
    }
    const auto rows = c.query(QStringLiteral("SELECT id, name FROM customers WHERE id IN (")
            + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
        args);
    for (const db::Row &r : rows)
        names.insert(r.at(0).toString(), r.at(1).toString());
    return names;
}

} // namespace

DashboardData readDashboard(SqliteConnection &c, const QString &businessId, bool canSeeMoney,
    const QDateTime &startOfToday, int debtorsListed)
{
    DashboardData d;
    // COUNT(*) over columns the active-products index carries: the count reads it alone.
    d.totalProducts
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE ") + kActive, { businessId })
              .toInt();
    // The customers' figures are kept as they are written (customer_totals): one row per
    // customer type, never a walk of the business's customers.
    const db::CustomerTotals kept = db::readCustomerTotals(c, businessId);
    d.totalCustomers = int(kept.active);
    d.lowStockProducts = lowStockProducts(c, businessId);
    const QString currency
        = c.scalar(QStringLiteral("SELECT currency FROM businesses WHERE id = ?"), { businessId })
              .toString();
    if (!currency.isEmpty())
        d.currency = currency;
    if (!canSeeMoney)
        return d;
    d.debtorCount = int(kept.debtors);
    d.totalReceivable = db::debtorsOwed(c, businessId, kept);
    d.recentSales = db::mapRows<db::Sale>(c.query(recentSalesSql(), { businessId }));
    d.customerNames = customerNames(c, d.recentSales);
    const int pages = std::max(1, (debtorsListed + kDebtorPageSize - 1) / kDebtorPageSize);
    d.debtors
        = debtorsPage(c, businessId, 0, std::min(pages * kDebtorPageSize, kDebtorReloadLimit));
    d.todayCollected = todayCollected(c, businessId, startOfToday);
    return d;
}

QVector<DashboardDebtor> debtorsPage(
    SqliteConnection &c, const QString &businessId, int offset, int limit)
{
    // balance DESC, id DESC is the index's own order read backwards: a page costs its offset
    // and its rows, never the whole list.
    const auto rows = c.query(debtorsPageSql(), { businessId, limit, offset });
    QVector<DashboardDebtor> debtors;
    debtors.reserve(rows.size());
    for (const db::Row &r : rows)
        debtors << DashboardDebtor { r.at(0).toString(), r.at(1).toString(),
            r.at(2).isNull() ? std::nullopt : std::optional<QString>(r.at(2).toString()),
            r.at(3).toDouble() };
    return debtors;
}

int countLowStockProducts(SqliteConnection &c, const QString &businessId)
{
    return c
        .scalar(QStringLiteral("SELECT COUNT(id) FROM products WHERE ") + kActive
                + QStringLiteral(" AND stock_quantity <= min_stock_level"),
            { businessId })
        .toInt();
}

QVector<db::Product> lowStockProducts(SqliteConnection &c, const QString &businessId)
{
    return db::mapRows<db::Product>(c.query(lowStockSql(), { businessId }));
}

double todayCollected(SqliteConnection &c, const QString &businessId, const QDateTime &startOfToday)
{
    // The ledger writes every payment as a "payment" sale and nothing into `payments`, and the
    // balances and receivables are computed from those sales alone. A `payments` row (from an
    // older client, through sync) stands for a payment the sales already hold, so adding the
    // table would count it twice.
    return c
        .scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales WHERE business_id = ? "
                               "AND deleted_at IS NULL AND status <> 'cancelled' "
                               "AND sale_date >= ? AND sale_type IN ('cash', 'payment')"),
            { businessId, startOfToday.toSecsSinceEpoch() })
        .toDouble();
}

double todaySalesTotal(
    SqliteConnection &c, const QString &businessId, const QDateTime &startOfToday)
{
    return c
        .scalar(QStringLiteral("SELECT SUM(total_amount) FROM sales WHERE business_id = ? "
                               "AND deleted_at IS NULL AND sale_date >= ?"),
            { businessId, startOfToday.toSecsSinceEpoch() })
        .toDouble();
}

int countUserRecords(SqliteConnection &c, const QString &businessId, const QString &userId,
    const QDateTime &start, const QDateTime &end)
{
    return c
        .scalar(QStringLiteral("SELECT COUNT(id) FROM sales WHERE business_id = ? AND user_id = ? "
                               "AND deleted_at IS NULL AND status <> 'cancelled' "
                               "AND sale_date >= ? AND sale_date <= ?"),
            { businessId, userId, start.toSecsSinceEpoch(), end.toSecsSinceEpoch() })
        .toInt();
}

} // namespace dashboard_sql

QCoro::Task<Result<int>> countLowStockProducts(db::DatabaseHandle database, QString businessId)
{
    auto task = database.job(
        [businessId](
            SqliteConnection &c) { return dashboard_sql::countLowStockProducts(c, businessId); },
        { AppFailure(translate(QStringLiteral("Panel verileri yüklenemedi")),
            QStringLiteral("dashboard_load_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QVector<db::Product>>> lowStockProducts(
    db::DatabaseHandle database, QString businessId)
{
    auto task = database.job(
        [businessId](
            SqliteConnection &c) { return dashboard_sql::lowStockProducts(c, businessId); },
        { AppFailure(translate(QStringLiteral("Panel verileri yüklenemedi")),
            QStringLiteral("dashboard_load_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<int>> countTodayRecords(
    db::DatabaseHandle database, QString businessId, QString userId, QDateTime now)
{
    const QDateTime start = QDateTime(now.toLocalTime().date(), QTime(0, 0));
    auto task = database.job(
        [businessId, userId, start, now](SqliteConnection &c) {
            return dashboard_sql::countUserRecords(c, businessId, userId, start, now);
        },
        { AppFailure(translate(QStringLiteral("Panel verileri yüklenemedi")),
            QStringLiteral("dashboard_load_failed")) });
    co_return co_await task;
}

} // namespace kp
