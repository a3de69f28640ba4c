/*
 * Reads the orders of one business into a list that outlives the screen and reports progress
 * through the changed signal. The business has to be set first, since load ends at once without
 * one; setStatusFilter stores its choice and then goes through load.
 */
#include "features/orders/orders_provider.h"

#include "core/process_wide.h"

#include <QPointer>

namespace kp {

OrdersProvider::OrdersProvider(std::shared_ptr<OrderRepository> repository, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
{ }

void OrdersProvider::setBusiness(const QString &businessId)
{
    if (m_businessId == businessId)
        return;
    m_businessId = businessId;
    // Orders of the former business must not stay listed under the new one.
    m_orders.clear();
}

QCoro::Task<> OrdersProvider::load(std::optional<QString> customerId)
{
    if (!m_businessId)
        co_return;
    QPointer<OrdersProvider> self(this);
    // A result counts only while its number is the latest. If load 2 starts while load 1 waits,
    // load 1 returns without touching the list or the loading flag, and load 2 clears the flag.
    const quint64 load = ++m_loads;
    m_loading = true;
    emit changed();
    // The process-wide repository is looked up at each load: it may be replaced while the
    // list state lives.
    const auto repository = m_repository ? m_repository : OrderRepository::instance();
    auto task = repository->queryOrders(*m_businessId, m_statusFilter, customerId);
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
