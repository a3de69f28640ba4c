#pragma once

// The van stock as the orders feature reaches it: a delivery, written by the orders code inside
// its own transaction, takes the delivered goods out of the deliverer's open van day through
// this adapter (deductForSaleIn), and the delivery page asks it whether a van day is open. The
// shell hands it to the orders feature, which sits below field sales.

#include "core/clock.h"
#include "features/field/van_sale_deduction.h"
#include "features/orders/order_van_stock.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace kp {

class OrderVanStockAdapter : public OrderVanStock
{
public:
    explicit OrderVanStockAdapter(
        Clock &clock = Clock::system(), IdSource &ids = IdSource::system());

    void deductForSale(db::SqliteConnection &c, const QString &businessId,
        const OrderWithItems &order, const QHash<QString, double> &delivered,
        const QString &userId) override;
    bool hasOpenVanDay(
        db::SqliteConnection &c, const QString &businessId, const QString &userId) override;

    /// One line per order item, in item order, with its delivered quantity (0 for an item the
    /// map does not name, which the deduction then skips).
    static QVector<VanSaleLine> saleLines(
        const OrderWithItems &order, const QHash<QString, double> &delivered);

private:
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
