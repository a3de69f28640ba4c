/*
 * Reads everything one report shows over a single connection and gathers it in one snapshot.
 * readReport runs the parts in turn, and the listed sales come before the best sellers because
 * those are drawn from them. Parts with a fallback run inside guarded, which logs the error and
 * goes on, while an error in the trend or the best sellers ends the whole read. Times are bound as
 * seconds since the epoch and turned back into local time when rows are read.
 */
#include "features/reports/reports_repository.h"

#include "core/log.h"
#include "database/migrations/customer_totals.h"
#include "features/finance/finance_repository.h"
#include "features/ledger/sale_input_builder.h"
#include "features/products/product_repository.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <vector>

namespace kp {

using db::SqliteConnection;

namespace {

bool isSaleType(const QString &type)
{
    return type == QLatin1String("credit") || type == QLatin1String("cash");
}

/// Runs one part of a report; a database error leaves the part's fallback and is logged.
template <typename F> bool guarded(const char *part, F &&read)
{
    // Catches exceptions derived from std::exception. Whatever read wrote before the error stays,
    // so a part that builds its rows locally and assigns them last leaves the snapshot untouched
    // when a query fails.
    try {
        read();
        return true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [RAPOR] %1 okunamadı: %2")
                    .arg(QLatin1String(part), QString::fromUtf8(e.what())));
        return false;
    }
}

QVector<ReportSaleRow> readSales(
    SqliteConnection &c, const QString &businessId, const ReportRange &range)
{
    QVector<ReportSaleRow> rows;
    // The left join keeps sales without a customer. There is no filter on sale_type, so payments
    // are listed too, and applyTotals and readTopProducts tell the kinds apart. Beyond the cap the
    // oldest rows drop out.
    db::Statement st(c,
        QStringLiteral("SELECT s.id, s.customer_id, cu.name, s.sale_type, s.total_amount, "
                       "s.sale_date FROM sales AS s "
                       "LEFT JOIN customers AS cu ON cu.id = s.customer_id "
                       "WHERE s.business_id = ? AND s.deleted_at IS NULL "
                       "AND s.status <> 'cancelled' AND s.sale_date >= ? AND s.sale_date <= ? "
                       "ORDER BY s.sale_date DESC LIMIT ?"));
    st.bindText(1, businessId);
    st.bindInt64(2, range.start.toSecsSinceEpoch());
    st.bindInt64(3, range.end.toSecsSinceEpoch());
    st.bindInt64(4, kReportListCap);
    rows.reserve(kReportListCap);
    while (st.step()) {
        ReportSaleRow r;
        r.id = QString::fromUtf8(st.columnUtf8(0));
        r.customerId = QString::fromUtf8(st.columnUtf8(1));
        if (!st.columnIsNull(2))
            r.customerName = QString::fromUtf8(st.columnUtf8(2));
        r.saleType = QString::fromUtf8(st.columnUtf8(3));
        r.amount = st.columnDouble(4);
        r.saleDate = QDateTime::fromSecsSinceEpoch(st.columnInt64(5)).toLocalTime();
        rows.append(std::move(r));
    }
    return rows;
}

void readReceivables(SqliteConnection &c, const QString &businessId, ReportSnapshot &out)
{
    // The debtors' own condition, term for term, so the list runs on the debtors index.
    static const QString where = QStringLiteral(
        "WHERE business_id = ? AND is_active = 1 AND deleted_at IS NULL AND balance > 0");
    // The count and the total are the ones the home shows, kept as customers are written.
    const db::CustomerTotals kept = db::readCustomerTotals(c, businessId);
    QVector<ReportDebtorRow> rows;
    for (const db::Row &r : c.query(QStringLiteral("SELECT id, name, phone, balance FROM "
                                                   "customers ")
                 + where + QStringLiteral(" ORDER BY balance DESC LIMIT ?"),
             { businessId, kReportListCap }))
        rows.append(
            { r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toDouble() });
    out.receivables = std::move(rows);
    out.receivablesCount = int(kept.debtors);
    out.receivablesTotal = db::debtorsOwed(c, businessId, kept);
}

void readLowStock(SqliteConnection &c, const QString &businessId, ReportSnapshot &out)
{
    // A product exactly at its minimum is included: with a minimum of 5, a stock of 5 is low and a
    // stock of 6 is not.
    static const QString where
        = QStringLiteral("WHERE business_id = ? AND is_active = 1 AND deleted_at IS NULL "
                         "AND stock_quantity <= min_stock_level");
    // Counted without the limit: with 6000 such products the list holds 5000 and the count says
    // 6000.
    const int count
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM products ") + where, { businessId })
              .toInt();
    QVector<LowStockRow> rows;
    for (const db::Row &r :
        c.query(QStringLiteral("SELECT id, name, stock_quantity, min_stock_level, sale_price "
                               "FROM products ")
                + where + QStringLiteral(" ORDER BY stock_quantity, name LIMIT ?"),
            { businessId, kReportListCap }))
        rows.append({ r.at(0).toString(), r.at(1).toString(), r.at(2).toDouble(),
            r.at(3).toDouble(), r.at(4).toDouble() });
    // Assigned after both queries have succeeded, so an error leaves lowStock without a value and
    // the provider keeps its earlier list and count.
    out.lowStock = std::move(rows);
    out.lowStockCount = count;
}

void readExpenses(
    SqliteConnection &c, const QString &businessId, const ReportRange &range, ReportSnapshot &out)
{
    // Taken separately from the listed rows, which stop at the cap and would sum too little over a
    // long range.
    const ExpenseTotals totals = expenseTotals(c, businessId, range.start, range.end);
    QVector<ReportExpenseRow> rows;
    db::Statement st(c,
        QStringLiteral("SELECT id, category, description, amount, expense_date FROM expenses "
                       "WHERE business_id = ? AND expense_date >= ? AND expense_date <= ? "
                       "AND deleted_at IS NULL ORDER BY expense_date DESC LIMIT ?"));
    st.bindText(1, businessId);
    st.bindInt64(2, range.start.toSecsSinceEpoch());
    st.bindInt64(3, range.end.toSecsSinceEpoch());
    st.bindInt64(4, kReportListCap);
    while (st.step())
        rows.append({ QString::fromUtf8(st.columnUtf8(0)), QString::fromUtf8(st.columnUtf8(1)),
            QString::fromUtf8(st.columnUtf8(2)), st.columnDouble(3),
            QDateTime::fromSecsSinceEpoch(st.columnInt64(4)).toLocalTime() });
    out.expenses = std::move(rows);
    out.expensesAmount = totals.amount;
    out.expensesCount = totals.count;
}

} // namespace

QVector<TrendPoint> readSalesTrend(
    SqliteConnection &c, const QString &businessId, const ReportRange &range)
{
    const TrendDays days = trendDays(range.start, range.end);
    QVector<TrendPoint> points;
    // The first second of each day, in local time (a day of a clock change is not 24 hours).
    std::vector<qint64> dayStarts;
    for (int i = 0; i < days.count; ++i) {
        points.append({ days.first.addDays(i), 0, 0 });
        dayStarts.push_back(
            QDateTime(points.last().day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    }
    // trendDays gives at least one day, so front() exists. The later start wins: a weekly range
    // loaded at 10:00 counts its first day from 10:00, while a range longer than 30 days begins at
    // the first charted midnight.
    const qint64 from = std::max(range.start.toSecsSinceEpoch(), dayStarts.front());
    const qint64 to = range.end.toSecsSinceEpoch();
    // Rows are put into their days here rather than grouped by SQL: the days are the device's
    // local calendar days, and reading three columns off the report index is cheaper than a
    // date conversion per row.
    db::Statement st(c,
        QStringLiteral("SELECT sale_type, sale_date, total_amount FROM sales "
                       "WHERE business_id = ? AND sale_type IN ('credit', 'cash', 'payment') "
                       "AND sale_date >= ? AND sale_date <= ? "
                       "AND deleted_at IS NULL AND status <> 'cancelled'"));
    st.bindText(1, businessId);
    st.bindInt64(2, from);
    st.bindInt64(3, to);
    while (st.step()) {
        const qint64 when = st.columnInt64(1);
        // Finds the first day that starts after the sale; the day before that one is the sale's
        // own. With days starting at 0, 86400 and 172800, a sale at 86400 finds index 2 and lands
        // in day 1, so midnight belongs to the new day.
        const auto after = std::upper_bound(dayStarts.begin(), dayStarts.end(), when);
        if (after == dayStarts.begin())
            continue;
        TrendPoint &p = points[int(after - dayStarts.begin()) - 1];
        // The kinds are "credit", "cash" and "payment": the first letter tells them apart.
        if (st.columnUtf8(0).front() == 'p')
            p.payments += st.columnDouble(2);
        else
            p.sales += st.columnDouble(2);
    }
    return points;
}

QVector<ProductSalesRow> readTopProducts(SqliteConnection &c, const QVector<ReportSaleRow> &sales)
{
    // Only credit and cash ids are looked up; without any, the loop below runs no query and the
    // result is empty.
    QStringList ids;
    for (const ReportSaleRow &s : sales)
        if (isSaleType(s.saleType))
            ids.append(s.id);
    QVector<ProductSalesRow> rows;
    // Holds each name's index in rows rather than a pointer, because appending can move the rows
    // in memory.
    QHash<QString, int> byName;
    // The amount-only credit's line names no goods: it is no best seller.
    const QStringList placeholders = SaleInputBuilder::freeCreditLineNames();
    QStringList placeholderMarks(placeholders.size(), QStringLiteral("?"));
    // SQLite limits how many parameters one statement may bind, so 1200 ids are read as 500, 500
    // and 200. A larger chunk must still leave room for the placeholder names bound beside the
    // ids.
    constexpr int kChunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QStringList chunk = ids.mid(from, kChunk);
        QStringList marks(chunk.size(), QStringLiteral("?"));
        QVariantList args;
        for (const QString &id : chunk)
            args.append(id);
        // Bound after the ids because their marks come second in the SQL text; swapping the two
        // loops would compare names with sale ids.
        for (const QString &name : placeholders)
            args.append(name);
        const auto groups = c.query(
            QStringLiteral("SELECT product_name, SUM(quantity), SUM(total_amount) FROM sale_items "
                           "WHERE deleted_at IS NULL AND sale_id IN (%1) AND NOT (product_id IS "
                           "NULL AND product_name IN (%2)) GROUP BY product_name")
                .arg(marks.join(QLatin1Char(',')), placeholderMarks.join(QLatin1Char(','))),
            args);
        for (const db::Row &g : groups) {
            const QString name = g.at(0).toString();
            auto at = byName.find(name);
            // A product sold in two chunks comes back once from each: amounts of 300 and 200 are
            // added into one row of 500.
            if (at == byName.end()) {
                at = byName.insert(name, int(rows.size()));
                rows.append({ name, 0, 0 });
            }
            rows[*at].quantity += g.at(1).toDouble();
            rows[*at].amount += g.at(2).toDouble();
        }
    }
    // Sorting waits until every chunk is added up, since a product outside the first five of one
    // chunk may still lead overall. Equal amounts keep the order in which their names were first
    // met.
    std::stable_sort(rows.begin(), rows.end(),
        [](const ProductSalesRow &a, const ProductSalesRow &b) { return a.amount > b.amount; });
    if (rows.size() > 5)
        rows.resize(5);
    return rows;
}

QVector<CategoryStockShare> readCategoryShares(SqliteConnection &c, const QString &businessId)
{
    QHash<QString, QString> names;
    // Guarded on its own: if the names cannot be read, the values and percentages are still
    // computed, and each category id falls through to "Silinmiş kategori".
    guarded("kategoriler", [&] {
        for (const db::Category &category : ProductRepository::activeCategories(c, businessId))
            names.insert(category.id, category.name);
    });
    // Groups in the order their first product appears by name, as the product list shows them.
    const auto groups = c.query(
        QStringLiteral("SELECT COALESCE(category_id, ''), SUM(sale_price * stock_quantity), "
                       "MIN(name) FROM products "
                       "WHERE business_id = ? AND is_active = 1 AND deleted_at IS NULL "
                       "GROUP BY 1 ORDER BY 3"),
        { businessId });
    // The whole must be known before any share: categories worth 300 and 100 make 400, which gives
    // 75 and 25 percent.
    double total = 0;
    for (const db::Row &g : groups)
        total += g.at(1).toDouble();
    QVector<CategoryStockShare> shares;
    for (const db::Row &g : groups) {
        const QString id = g.at(0).toString();
        const double value = g.at(1).toDouble();
        CategoryStockShare share;
        share.value = value;
        // With no stock value the total is 0 and cannot be divided by, so the percentage is set to
        // 0.
        share.percent = total > 0 ? value / total * 100 : 0;
        if (id.isEmpty()) {
            share.name = QStringLiteral("Kategorisiz");
            share.nameIsKey = true;
        } else if (names.contains(id)) {
            share.name = names.value(id);
        } else {
            share.name = QStringLiteral("Silinmiş kategori");
            share.nameIsKey = true;
        }
        shares.append(std::move(share));
    }
    std::stable_sort(shares.begin(), shares.end(),
        [](const CategoryStockShare &a, const CategoryStockShare &b) { return a.value > b.value; });
    return shares;
}

ReportSnapshot readReport(SqliteConnection &c, const QString &businessId, const ReportRange &range)
{
    ReportSnapshot out;
    out.range = range;
    // If this read fails, out.sales stays empty, and the best sellers then come out empty as well.
    guarded("satışlar", [&] { out.sales = readSales(c, businessId, range); });
    guarded("dönem toplamları", [&] {
        // On failure periodTotals stays unset, which makes applyTotals sum the listed rows
        // instead.
        out.periodTotals
            = TransactionRepository::readPeriodTotals(c, businessId, range.start, range.end);
    });
    out.trend = readSalesTrend(c, businessId, range);
    out.topProducts = readTopProducts(c, out.sales);
    guarded("kategori payları", [&] { out.categoryShares = readCategoryShares(c, businessId); });
    guarded("alacaklar", [&] { readReceivables(c, businessId, out); });
    guarded("düşük stok", [&] { readLowStock(c, businessId, out); });
    if (!guarded("giderler", [&] { readExpenses(c, businessId, range, out); })) {
        out.expenses.clear();
        out.expensesAmount = 0;
        out.expensesCount = 0;
    }
    return out;
}

} // namespace kp
