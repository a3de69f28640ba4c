#pragma once

// The stock rule in executable form: a product's stock is the sum of its live stock movements,
// "IN" adding its converted quantity and every other type taking it away. Every writer of stock
// writes the movement that makes the change (a sale, a cancel, a receipt, a count, a product's
// first stock), so the stock on every copy and on the server is the same figure computed from
// the same rows, and two computers that sell one product at once both count. A rebuilt stock
// touches neither needs_sync nor updated_at: it is no edit of the product and never travels as one.
//
//   db::inTransaction(c, [&] { mergeMovements(c, page); rebuildProductStocks(c, productIds); });

#include <QString>
#include <QStringList>

namespace kp::db {
class SqliteConnection;
}

namespace kp {

/// Sets stock_quantity of these products from their live movements, one statement per 500
/// ids, writing only rows whose stock differs. Ids of no product change nothing; a database
/// error reaches the caller.
void rebuildProductStocks(db::SqliteConnection &c, const QStringList &productIds);

/// The same for every product of the business, in one statement (after rows written in bulk);
/// returns how many products changed.
int rebuildBusinessProductStocks(db::SqliteConnection &c, const QString &businessId);

/// The product ids whose stock differs from what their movements give (within 0.0005), at
/// most `limit`: the check the sync tests and the rebuild share.
QStringList productsOffTheirMovements(
    db::SqliteConnection &c, const QString &businessId, int limit = 100);

} // namespace kp
