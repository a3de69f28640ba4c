#pragma once

// The orders list: the status chips, one card per order (every dealer named by id), the count
// and total of what is listed, and the ways on to an order, a new order and the route day.
//
//   OrdersListState { id: list; customerId: page.customerId; customerName: page.customerName }

#include "features/orders/order_card_list_model.h"
#include "features/orders/order_filter_chip_model.h"
#include "features/orders/orders_provider.h"
#include "ui/screen_state_base.h"

#include <memory>

namespace kp {

class OrdersListState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The dealer filter; empty for every dealer.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerChanged)
    Q_PROPERTY(QString customerName READ customerName WRITE setCustomerName NOTIFY customerChanged)
    /// "{0} — Siparişler" for one dealer, else "Siparişler".
    Q_PROPERTY(QString title READ title NOTIFY customerChanged)
    Q_PROPERTY(kp::OrderCardListModel *orders READ orders CONSTANT)
    Q_PROPERTY(kp::OrderFilterChipModel *filters READ filters CONSTANT)
    /// A load runs and nothing is listed yet: the progress indicator.
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY listChanged)
    /// Nothing in this filter: the empty view.
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY listChanged)
    /// "{0} sipariş" and the listed total.
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY listChanged)

public:
    explicit OrdersListState(QObject *parent = nullptr);

    QString customerId() const { return m_customerId; }
    QString customerName() const { return m_customerName; }
    void setCustomerId(const QString &v);
    void setCustomerName(const QString &v);
    QString title() const;
    OrderCardListModel *orders() const { return m_orders; }
    OrderFilterChipModel *filters() const { return m_filters; }
    bool showProgress() const;
    bool showEmpty() const;
    QString countText() const;
    QString totalText() const;

    /// Opening: the business's orders of the filter.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleStatus(int row);
    Q_INVOKABLE void openOrder(const QString &orderId);
    Q_INVOKABLE void newOrder();
    Q_INVOKABLE void openRouteDay();
    /// A page opened from here closed: the list is read again after a change.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    /// Replaces the list state and the repository (tests).
    void setProvider(std::shared_ptr<OrdersProvider> provider);
    void setRepository(std::shared_ptr<OrderRepository> repository);

Q_SIGNALS:
    void customerChanged();
    void listChanged();

private:
    std::optional<QString> dealerFilter() const;
    void showList();
    QCoro::Task<> nameDealers();

    std::shared_ptr<OrdersProvider> m_provider;
    std::shared_ptr<OrderRepository> m_repository;
    OrderCardListModel *m_orders;
    OrderFilterChipModel *m_filters;
    QString m_customerId;
    QString m_customerName;
    QHash<QString, QString> m_names;
    QMetaObject::Connection m_providerLink;
};

} // namespace kp
