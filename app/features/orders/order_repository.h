#pragma once

// The only code that reads and writes `orders` and `order_items`: creating and editing orders
// for the order form, one order with its items, the lists by status and dealer, status
// changes by the rule of order_status.h, the dealer's previous order and last price, and the
// delivery. Every write marks its rows for upload (needs_sync = 1, also without an account)
// and happens in one transaction; a status change or an edit is written only over the status
// it read, so a delivery or cancel that committed in between is never overwritten.
//
//   auto repository = OrderRepository::instance();
//   Result<QString> id = co_await repository->createOrder(newOrder);

#include "core/clock.h"
#include "core/result.h"
#include "features/orders/order_delivery.h"
#include "features/orders/order_draft.h"
#include "features/orders/order_status.h"
#include "features/orders/order_van_stock.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class OrderReminderService;

/// A new order as the order form hands it over.
/// A delivered order as it was handed over.
struct DeliveredOrder
{
    /// The sale's lines: what the dealer received.
    QVector<db::SaleItem> lines {};
    /// The sale's total; none when the sale is not in the ledger.
    std::optional<double> total {};
    /// The new order with the rest of a short delivery.
    std::optional<db::Order> rest {};
};

struct NewOrder
{
    QString businessId {};
    QString customerId {};
    /// The form's own id for this order: a retry with the same id writes nothing.
    std::optional<QString> id {};
    QVector<OrderLineInput> items {};
    std::optional<QString> notes {};
    QString userId {};
    std::optional<QDateTime> deliveryDate {};
};

class OrderRepository
{
public:
    using SignedInUser = std::function<std::optional<QString>()>;

    explicit OrderRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    static std::shared_ptr<OrderRepository> instance();
    static void setInstance(std::shared_ptr<OrderRepository> repository);

    /// The van stock a delivery takes goods out of; none keeps no van stock.
    void setVanStock(std::shared_ptr<OrderVanStock> vanStock) { m_vanStock = std::move(vanStock); }
    /// The reminders a cancel or a delivery closes (the process-wide one by default).
    void setReminders(std::shared_ptr<OrderReminderService> reminders);
    void setSignedInUser(SignedInUser user) { m_signedInUser = std::move(user); }

    /// The order's id. An id that exists already (deleted or not) is answered without a write.
    QCoro::Task<Result<QString>> createOrder(NewOrder order);
    /// Replaces the lines, delivery day and note of an open order; the discount stays. Refuses
    /// "order_not_found", "order_closed", and "invalid_discount" when the discount would exceed
    /// the new lines.
    QCoro::Task<Result<>> updateOrder(std::optional<QDateTime> deliveryDate,
        QVector<OrderLineInput> items, std::optional<QString> notes, QString orderId);
    /// The order (also a deleted one) and its live items; "order_not_found".
    QCoro::Task<Result<OrderWithItems>> getOrderWithItems(QString orderId);
    /// The dealer's newest order that is not cancelled nor deleted, or none.
    QCoro::Task<Result<std::optional<OrderWithItems>>> findOrderWithItems(
        QString businessId, QString customerId);
    /// Live orders of the business, by delivery day (none first), then newest first. Empty or
    /// no statuses means every status.
    QCoro::Task<Result<QVector<db::Order>>> queryOrders(QString businessId,
        std::optional<QList<OrderStatus>> statuses = std::nullopt,
        std::optional<QString> customerId = std::nullopt);
    /// Count and total of the open orders (of the dealer when given).
    QCoro::Task<Result<OrderSummary>> loadOrderSummary(
        QString businessId, std::optional<QString> customerId = std::nullopt);
    /// Moves the order by the status rule; "order_not_found", "use_deliver_flow",
    /// "invalid_transition". A cancel closes the order's reminder.
    QCoro::Task<Result<>> changeStatus(QString orderId, OrderStatus target);
    /// The dealer's last price above 0 for the product name, or none (also on any error).
    QCoro::Task<std::optional<double>> lastUnitPrice(
        QString businessId, QString customerId, QString productName);
    /// The names of the given customers of the business, looked up by id (every dealer named,
    /// however long the customer list is).
    QCoro::Task<Result<QHash<QString, QString>>> dealerNames(
        QString businessId, QStringList customerIds);
    /// The customer row (the dealer of an order), or none.
    QCoro::Task<Result<std::optional<db::Customer>>> dealer(QString customerId);
    /// The business row (name, phone, address, currency for what is sent to a dealer).
    QCoro::Task<Result<std::optional<db::Business>>> business(QString businessId);
    /// The product row picked into an order line (stock, unit and case size), or none.
    QCoro::Task<Result<std::optional<db::Product>>> product(QString productId);
    /// Whether the user has an open van day; none when the program keeps no van stock.
    QCoro::Task<Result<std::optional<bool>>> hasOpenVanDay(QString businessId, QString userId);
    /// The live product of the business with this barcode (its id), or none.
    QCoro::Task<Result<std::optional<QString>>> productIdOfBarcode(
        QString businessId, QString barcode);
    /// What a delivered order became: the sale's lines and total, and the open order that holds
    /// what a short delivery did not give. Empty for an order not delivered.
    QCoro::Task<Result<DeliveredOrder>> deliveredOrder(QString orderId);
    /// Delivers the order in one transaction (order_delivery.h); the new sale's id.
    QCoro::Task<Result<QString>> deliverOrder(DeliveryRequest request);

    /// The order (deleted or not) with its live items, oldest first; none for an unknown id.
    static std::optional<OrderWithItems> readOrderWithItems(
        db::SqliteConnection &c, const QString &orderId);

    /// changeStatus's write on the caller's connection, inside its transaction: the order moved
    /// by the status rule over the status it read (its version raised, marked for upload), and
    /// a cancel's open reminders closed. Raises changeStatus's refusals before any write;
    /// answers the notification ids of the reminders it closed, to cancel once the transaction
    /// committed.
    static QList<qint64> writeStatusChange(
        db::SqliteConnection &c, const QString &orderId, OrderStatus target, const QDateTime &now);

    /// Inserts the lines as the order's items, each with a new id and the given write time.
    static void writeItems(db::SqliteConnection &c, IdSource &ids, const QString &userId,
        const QString &businessId, const QString &orderId, const QVector<OrderLineInput> &items,
        const QDateTime &now);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
    SignedInUser m_signedInUser;
    std::shared_ptr<OrderVanStock> m_vanStock;
    std::shared_ptr<OrderReminderService> m_reminders;
};

} // namespace kp
