/*
 * Compares each product's stored stock with the sum of its live movements and inserts one movement
 * for each gap it finds. A single query picks the products that are off and reads both figures,
 * and the loop turns each result row into an insert. The mark table is checked first and created
 * last, so the caller's transaction is what makes the rows and the mark appear together.
 */
#include "database/migrations/stock_openings.h"

#include <QCryptographicHash>
#include <QUuid>

#include <cmath>

namespace kp::db {

QString movementStockSql()
{
    // SUM over no rows is NULL. Without COALESCE, a product with no movements would give a NULL
    // difference and drop out of the WHERE clause in ensureStockOpenings, though it is the main
    // case to balance.
    return QStringLiteral(
        "(SELECT COALESCE(SUM(CASE WHEN m.movement_type = 'IN' THEN m.converted_quantity "
        "ELSE -m.converted_quantity END), 0) FROM stock_movements m "
        "WHERE m.product_id = products.id AND m.deleted_at IS NULL)");
}

QString stockOpeningId(const QString &productId)
{
    // MD5 yields exactly the 16 bytes a UUID holds, and they are taken unchanged, with no version
    // bits set. Another prefix or text encoding would give every product a different id.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("stock-opening:") + productId.toUtf8(), QCryptographicHash::Md5);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces);
}

void ensureStockOpenings(SqliteConnection &c)
{
    if (c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
             { QString::fromLatin1(kStockOpeningsMarkTable) })
            .isValid())
        return;
    // The tolerance keeps rounding noise in summed REAL values from counting as a gap. The last
    // selected expression yields 1 or 0 and is stored as needs_sync.
    const QVector<Row> off = c.query(QStringLiteral("SELECT id, user_id, business_id, unit, "
                                                    "stock_quantity, ")
        + movementStockSql()
        + QStringLiteral(", created_at, server_updated_at IS NULL AND last_synced_at IS NULL "
                         "FROM products WHERE abs(stock_quantity - ")
        + movementStockSql() + QStringLiteral(") > 0.0005"));
    for (const Row &p : off) {
        const double stock = p.at(4).toDouble();
        const double counted = p.at(5).toDouble();
        // With stock 12 and movements summing to 7, the difference is 5 and an IN of 5 is written;
        // with stock 4 and the same movements it is -3, an OUT of 3.
        const double difference = stock - counted;
        const QString id = stockOpeningId(p.at(0).toString());
        if (c.scalar(QStringLiteral("SELECT 1 FROM stock_movements WHERE id = ?"), { id })
                .isValid())
            continue;
        // Both quantities are written without a sign because the movement type carries it. The
        // movement takes the product's creation time for all its dates, not the time of this run.
        c.execute(QStringLiteral("INSERT INTO stock_movements (id, user_id, business_id, "
                                 "product_id, movement_type, quantity, unit, converted_quantity, "
                                 "reference_type, notes, movement_date, needs_sync, created_at, "
                                 "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'manual', ?, ?, ?, "
                                 "?, ?)"),
            { id, p.at(1), p.at(2), p.at(0),
                difference > 0 ? QStringLiteral("IN") : QStringLiteral("OUT"), std::abs(difference),
                p.at(3), std::abs(difference),
                QStringLiteral("Elle düzeltme: %1 → %2")
                    .arg(std::llround(counted))
                    .arg(std::llround(stock)),
                p.at(6), p.at(7).toLongLong(), p.at(6), p.at(6) });
    }
    c.execute(QStringLiteral("CREATE TABLE ") + QString::fromLatin1(kStockOpeningsMarkTable)
        + QStringLiteral(" (written_at INTEGER NOT NULL)"));
    c.execute(QStringLiteral("INSERT INTO ") + QString::fromLatin1(kStockOpeningsMarkTable)
        + QStringLiteral(" (written_at) VALUES (strftime('%s', 'now'))"));
}

} // namespace kp::db
