#pragma once

// The orders list's state, shared by the app so the status filter and the last list survive
// leaving the screen: the business listed, the orders, the loading flag and the status filter
// (draft, ready and shipped at first; an empty choice falls back to them).
//
//   auto orders = OrdersProvider::shared();
//   orders->setBusiness(id); orders->load(std::nullopt);

#include "features/orders/order_repository.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <optional>

namespace kp {

class OrdersProvider : public QObject
{
    Q_OBJECT
    /// A load runs.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit OrdersProvider(
        std::shared_ptr<OrderRepository> repository = {}, QObject *parent = nullptr);

    /// The app's one list state (kept while the app runs).
    static std::shared_ptr<OrdersProvider> shared();

    bool loading() const { return m_loading; }
    const QVector<db::Order> &orders() const { return m_orders; }
    const QList<OrderStatus> &statusFilter() const { return m_statusFilter; }
    std::optional<QString> businessId() const { return m_businessId; }

    /// A business other than the stored one empties the list (without a notice).
    void setBusiness(const QString &businessId);
    /// Reads the business's orders of the filter's statuses (of the dealer when given); a
    /// failed read keeps the old list.
    QCoro::Task<> load(std::optional<QString> customerId);
    /// Stores the statuses (none: draft, ready, shipped again), then loads.
    QCoro::Task<> setStatusFilter(QList<OrderStatus> statuses, std::optional<QString> customerId);
    /// The sum of the listed orders' totals.
    double listedTotal() const;

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<OrderRepository> m_repository;
    std::optional<QString> m_businessId;
    QVector<db::Order> m_orders;
    bool m_loading = false;
    QList<OrderStatus> m_statusFilter = openOrderStatuses();
    quint64 m_loads = 0;
};

} // namespace kp
