/*
 * Recomputes stored product stock inside SQLite from one shared expression over the movements. Two
 * functions write the result, for listed ids or for a whole business, and the third reads the
 * products that disagree. None opens a transaction, so a caller that needs all or nothing holds
 * one around the call.
 */
#include "features/products/product_stock_rule.h"

#include "database/migrations/stock_openings.h"
#include "database/sqlite_connection.h"

#include <algorithm>

namespace kp {

namespace {

const QString kMovementStock = db::movementStockSql();

constexpr qsizetype kIdsPerStatement = 500;

} // namespace

void rebuildProductStocks(db::SqliteConnection &c, const QStringList &productIds)
{
    // An empty list runs no statement; 1,201 ids run as 500, 500 and 201. An error in a later
    // batch leaves the earlier ones written unless the caller's transaction rolls back.
    for (qsizetype start = 0; start < productIds.size(); start += kIdsPerStatement) {
        const qsizetype n = std::min(kIdsPerStatement, productIds.size() - start);
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(", ?");
        QVariantList ids;
        ids.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            ids << productIds[start + i];
        // IS NOT also compares NULL, so a row without a stock value is filled in, which <> would
        // skip.
        c.execute(QStringLiteral("UPDATE products SET stock_quantity = ") + kMovementStock
                + QStringLiteral(" WHERE id IN (") + marks
                + QStringLiteral(") AND stock_quantity IS NOT ") + kMovementStock,
            ids);
    }
}

int rebuildBusinessProductStocks(db::SqliteConnection &c, const QString &businessId)
{
    return c.execute(QStringLiteral("UPDATE products SET stock_quantity = ") + kMovementStock
            + QStringLiteral(" WHERE business_id = ? AND stock_quantity IS NOT ") + kMovementStock,
        { businessId });
}

QStringList productsOffTheirMovements(db::SqliteConnection &c, const QString &businessId, int limit)
{
    QStringList ids;
    const QVector<db::Row> rows
        = c.query(QStringLiteral("SELECT id FROM products WHERE "
                                 "business_id = ? AND abs(stock_quantity - ")
                + kMovementStock + QStringLiteral(") > 0.0005 ORDER BY id LIMIT ?"),
            { businessId, limit });
    for (const db::Row &row : rows)
        ids << row.at(0).toString();
    return ids;
}

} // namespace kp
