/*
 * Turns a delivered order into van sale lines and hands them to deductForSaleIn on the caller's
 * own connection, so the deduction runs in whatever transaction is open there.
 */
#include "features/field/order_van_stock_adapter.h"

#include "features/field/van_stock_writer.h"

namespace kp {

OrderVanStockAdapter::OrderVanStockAdapter(Clock &clock, IdSource &ids)
    : m_clock(clock)
    , m_ids(ids)
{ }

QVector<VanSaleLine> OrderVanStockAdapter::saleLines(
    const OrderWithItems &order, const QHash<QString, double> &delivered)
{
    QVector<VanSaleLine> lines;
    lines.reserve(order.items.size());
    // Quantities are looked up by item id, not product id, so two lines of one product keep
    // separate amounts; a missing product id becomes an empty string.
    for (const db::OrderItem &item : order.items)
        lines << VanSaleLine { item.productId.value_or(QString()), delivered.value(item.id, 0),
            item.unit, item.id };
    return lines;
}

void OrderVanStockAdapter::deductForSale(db::SqliteConnection &c, const QString &businessId,
    const OrderWithItems &order, const QHash<QString, double> &delivered, const QString &userId)
{
    deductForSaleIn(
        c, businessId, order.order.id, saleLines(order, delivered), userId, m_clock, m_ids);
}

bool OrderVanStockAdapter::hasOpenVanDay(
    db::SqliteConnection &c, const QString &businessId, const QString &userId)
{
    return VanStockWriter(c, m_clock, m_ids).findOpenDay(businessId, userId).has_value();
}

} // namespace kp
