#pragma once

// The dealer's open orders on the customer page (wholesale mode): how many and what they are
// worth, the three newest with an immediate delivery each, the way to all of them and to a new
// order. Delivering from here records the whole order paid as the user says; a short delivery
// goes to the delivery page. One delivery runs from the card at a time.
//
//   DealerOpenOrdersState { id: orders; customerId: page.customerId }   // then start()

#include "features/orders/order_card_list_model.h"
#include "features/orders/order_repository.h"
#include "ui/screen_state_base.h"

#include <memory>

namespace kp {

class DealerOpenOrdersState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY inputsChanged)
    Q_PROPERTY(QString customerName READ customerName WRITE setCustomerName NOTIFY inputsChanged)
    /// The card shows (wholesale mode).
    Q_PROPERTY(bool shown READ shown NOTIFY sessionChanged)
    /// "{0} açık sipariş · {1}" or "Açık sipariş yok".
    Q_PROPERTY(QString headerText READ headerText NOTIFY ordersChanged)
    /// More than three open orders: "Tümü".
    Q_PROPERTY(bool showAll READ showAll NOTIFY ordersChanged)
    /// The three newest open orders.
    Q_PROPERTY(kp::OrderCardListModel *orders READ orders CONSTANT)
    /// The order being delivered from the card; empty when none.
    Q_PROPERTY(QString deliveringOrderId READ deliveringOrderId NOTIFY deliveringChanged)

public:
    explicit DealerOpenOrdersState(QObject *parent = nullptr);

    QString customerId() const { return m_customerId; }
    QString customerName() const { return m_customerName; }
    void setCustomerId(const QString &v);
    void setCustomerName(const QString &v);
    bool shown() const { return session().wholesale(); }
    QString headerText() const;
    bool showAll() const { return m_open.size() > 3; }
    OrderCardListModel *orders() const { return m_orders; }
    QString deliveringOrderId() const { return m_delivering; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openAll();
    Q_INVOKABLE void newOrder();
    /// "Teslim Et" on a row: asks the view for the payment (nothing while one runs).
    Q_INVOKABLE void askDelivery(const QString &orderId);
    /// The delivery sheet's title: the order number and its total.
    Q_INVOKABLE QString deliveryTitle(const QString &orderId) const;
    /// The answer: "veresiye", "nakit", "kart" (a full delivery now) or "detay" (the page).
    Q_INVOKABLE void deliverAs(const QString &orderId, const QString &answer);
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    void setRepository(std::shared_ptr<OrderRepository> repository);

Q_SIGNALS:
    void inputsChanged();
    void ordersChanged();
    void deliveringChanged();
    /// The view opens the payment sheet for the order.
    void deliveryChoiceRequested(const QString &orderId);
    /// A delivery may have moved the dealer's balance: the page reloads.
    void balanceMayHaveChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> deliverNow(QString orderId, QString answer);

    std::shared_ptr<OrderRepository> m_repository;
    QString m_customerId;
    QString m_customerName;
    std::optional<OrderSummary> m_summary;
    QVector<db::Order> m_open;
    OrderCardListModel *m_orders;
    QString m_delivering;
};

} // namespace kp
