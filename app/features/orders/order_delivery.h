#pragma once

// Delivering an order on one connection, inside the caller's transaction: the sale through the
// ledger's writer (a credit sale, or a cash or card sale), the order marked delivered, the van
// stock taken out, the partial collection booked and the reminder closed. Every refusal and
// every failure raises, so the caller's transaction rolls all of it back.
//
//   inTransaction(c, [&] { return OrderDelivery(c, clock, ids, van).deliver(request); });
//
// The order is marked delivered only while its status is still open: of two deliveries of one
// order, the second finds it closed and writes nothing, even on another connection. What a
// short delivery did not give stays open as a new draft order of the same dealer, so the
// goods still owed are not lost in a sale note.

#include "core/clock.h"
#include "features/orders/order_draft.h"
#include "features/orders/order_van_stock.h"

#include "database/sqlite_connection.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kp {

struct DeliveryRequest
{
    QString orderId {};
    /// The acting user; none means the order's own user.
    std::optional<QString> userId {};
    /// Credit sale on the dealer's debt; otherwise a cash or card sale.
    bool isCredit = false;
    /// "cash" or "card": the cash sale's method and the partial collection's.
    QString paymentMethod = QStringLiteral("cash");
    /// Collected on the spot on a credit delivery.
    double partialAmount = 0;
    /// Order item id → quantity handed over; none delivers every item in full.
    std::optional<QHash<QString, double>> deliveredQuantities {};
};

class OrderDelivery
{
public:
    OrderDelivery(db::SqliteConnection &connection, Clock &clock, IdSource &ids,
        OrderVanStock *vanStock, std::optional<QString> signedInUserId = std::nullopt);

    struct Delivered
    {
        QString saleId;
        /// The new open order holding what a short delivery did not give, or none.
        std::optional<QString> restOrderId;
        /// Notifications of the reminders the delivery closed, to cancel after the commit.
        QList<qint64> closedReminders;
    };
    /// Raises AppFailure "order_not_found", "order_deleted", "order_already_closed",
    /// "empty_order", "nothing_delivered" before any write, ValidationFailure for a bad
    /// discount or partial amount, and whatever a writer raises.
    Delivered deliver(const DeliveryRequest &request);

private:
    /// A new draft order of the same dealer with each item's undelivered rest, carrying the
    /// rest's share of the discount.
    QString writeRestOrder(const OrderWithItems &order, const OrderDraft &draft,
        const QString &userId, const QDateTime &now);

    db::SqliteConnection &m_c;
    Clock &m_clock;
    IdSource &m_ids;
    OrderVanStock *m_vanStock;
    std::optional<QString> m_signedInUserId;
};

/// The codes of deliver()'s refusals, which reach a caller as they stand.
const QStringList &deliveryRefusalCodes();

/// The number of the order that holds what a short delivery did not give: "SIP-", the
/// delivery's moment in milliseconds, "-K" and the start of the new order's id.
QString restOrderNumber(const QDateTime &deliveredAt, const QString &restId);
/// Whether the candidate is the order a short delivery of the delivered order left: made in
/// the delivery's transaction (its creation time is the delivery's, as the ledger keeps times)
/// and numbered by restOrderNumber.
bool isRestOrderOf(const db::Order &candidate, const db::Order &delivered);

} // namespace kp
