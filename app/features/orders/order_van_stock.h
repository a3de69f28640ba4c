#pragma once

// The van's stock as a delivery needs it. Orders sit below field sales, so the delivery reaches
// the van stock through this interface; the field code implements it and the shell hands it
// over. None means the program keeps no van stock: deliveries then move nothing.

#include "features/orders/order_draft.h"

#include "database/sqlite_connection.h"

#include <QHash>
#include <QString>

namespace kp {

class OrderVanStock
{
public:
    virtual ~OrderVanStock() = default;
    /// Runs inside the delivery's transaction and raises on failure, so the delivery rolls
    /// back with it. Writes nothing when the user has no open van day or the order was taken
    /// out already. delivered: order item id → delivered quantity, only the items given.
    virtual void deductForSale(db::SqliteConnection &c, const QString &businessId,
        const OrderWithItems &order, const QHash<QString, double> &delivered, const QString &userId)
        = 0;
    /// Whether the user has an open van day in the business (the delivery page's notice).
    virtual bool hasOpenVanDay(
        db::SqliteConnection &c, const QString &businessId, const QString &userId)
        = 0;
};

} // namespace kp
