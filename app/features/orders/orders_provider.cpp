#include "features/orders/orders_provider.h"

#include "core/process_wide.h"

#include <QPointer>

namespace kp {

OrdersProvider::OrdersProvider(std::shared_ptr<OrderRepository> repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository ? std::move(repository) : OrderRepository::instance())
{ }

void OrdersProvider::setBusiness(const QString &businessId)
{
    if (m_businessId == businessId)
        return;
    m_businessId = businessId;
    m_orders.clear();
}

QCoro::Task<> OrdersProvider::load(std::optional<QString> customerId)
{
    if (!m_businessId)
        co_return;
    QPointer<OrdersProvider> self(this);
    const quint64 load = ++m_loads;
    m_loading = true;
    emit changed();
    auto task = m_repository->queryOrders(*m_businessId, m_statusFilter, customerId);
    auto result = co_await task;
    if (!self || load != m_loads)
        co_return;
    if (result.isSuccess())
        m_orders = result.value();
    m_loading = false;
    emit changed();
}

QCoro::Task<> OrdersProvider::setStatusFilter(
    QList<OrderStatus> statuses, std::optional<QString> customerId)
{
    m_statusFilter = statuses.isEmpty() ? openOrderStatuses() : statuses;
    auto task = load(std::move(customerId));
    co_await task;
}

double OrdersProvider::listedTotal() const
{
    double sum = 0;
    for (const db::Order &order : m_orders)
        sum += order.totalAmount;
    return sum;
}

std::shared_ptr<OrdersProvider> OrdersProvider::shared()
{
    return processWide<OrdersProvider>([] { return std::make_shared<OrdersProvider>(); });
}

} // namespace kp
