/*
 * Feeds the orders screen from an OrdersProvider, by default the shared one. The provider holds
 * the orders and the status filter, and its changed signal runs showList, which copies both into
 * the card and chip models. Opening the list, toggling a chip or returning from a changed order
 * only asks the provider to load; the result arrives through that signal. Dealer names are read
 * separately by id and kept in m_names. The load takes its dealer filter from the customer id, so
 * that has to be set before start.
 */
#include "features/orders/orders_list_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

// The repository and both models must exist before setProvider runs, because it lists at once and
// may ask the repository for dealer names.
OrdersListState::OrdersListState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_orders(new OrderCardListModel(this))
    , m_filters(new OrderFilterChipModel(this))
{
    setProvider(OrdersProvider::shared());
}

void OrdersListState::setProvider(std::shared_ptr<OrdersProvider> provider)
{
    // Without this, a replaced provider that lives on elsewhere would still trigger showList here.
    disconnect(m_providerLink);
    m_provider = std::move(provider);
    m_providerLink
        = connect(m_provider.get(), &OrdersProvider::changed, this, &OrdersListState::showList);
    showList();
}

void OrdersListState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    m_repository = std::move(repository);
}

// Stores the id and updates the title only; the listed orders stay as they are until the next
// load.
void OrdersListState::setCustomerId(const QString &v)
{
    if (m_customerId == v)
        return;
    m_customerId = v;
    emit customerChanged();
}

void OrdersListState::setCustomerName(const QString &v)
{
    if (m_customerName == v)
        return;
    m_customerName = v;
    emit customerChanged();
}

QString OrdersListState::title() const
{
    if (!m_customerId.isEmpty())
        return translate(QStringLiteral("{0} — Siparişler"), { m_customerName });
    return translate(QStringLiteral("Siparişler"));
}

bool OrdersListState::showProgress() const
{
    return m_provider->loading() && m_provider->orders().isEmpty();
}

bool OrdersListState::showEmpty() const
{
    return !m_provider->loading() && m_provider->orders().isEmpty();
}

QString OrdersListState::countText() const
{
    return translate(QStringLiteral("{0} sipariş"), { int(m_provider->orders().size()) });
}

QString OrdersListState::totalText() const
{
    return formatMoney(m_provider->listedTotal());
}

std::optional<QString> OrdersListState::dealerFilter() const
{
    return m_customerId.isEmpty() ? std::nullopt : std::optional<QString>(m_customerId);
}

void OrdersListState::start()
{
    const QString business = session().businessId();
    if (business.isEmpty())
        return;
    // A change of business empties the provider first, so the load that follows shows the progress
    // indicator and not the former business's orders.
    m_provider->setBusiness(business);
    reload();
    reloadOnTableChanges(
        { QStringLiteral("orders"), QStringLiteral("customers") }, [this] { reload(); });
}

void OrdersListState::reload()
{
    startInBackground(
        m_provider->load(dealerFilter()), QStringLiteral("⚠️ Siparişler okunamadı: "));
}

void OrdersListState::toggleStatus(int row)
{
    startInBackground(m_provider->setStatusFilter(m_filters->toggled(row), dealerFilter()),
        QStringLiteral("⚠️ Siparişler okunamadı: "));
}

void OrdersListState::showList()
{
    m_filters->setSelected(m_provider->statusFilter());
    m_orders->setOrders(m_provider->orders());
    // Names already known appear at once; nameDealers fills in the others when they have been
    // read.
    m_orders->setDealerNames(m_names);
    emit listChanged();
    startInBackground(nameDealers(), QStringLiteral("⚠️ Bayi adları okunamadı: "));
}

QCoro::Task<> OrdersListState::nameDealers()
{
    // Only ids missing from m_names are asked for, so a list whose dealers are all known causes no
    // read.
    QStringList unknown;
    for (const db::Order &o : m_provider->orders()) {
        if (!m_names.contains(o.customerId))
            unknown << o.customerId;
    }
    if (unknown.isEmpty() || !m_provider->businessId())
        co_return;
    // The screen may be closed while the names are read; the guarded pointer is tested before any
    // member is touched again.
    QPointer<OrdersListState> self(this);
    auto task = m_repository->dealerNames(*m_provider->businessId(), unknown);
    auto names = co_await task;
    if (!self || names.isFailure())
        co_return;
    m_names.insert(names.value());
    m_orders->setDealerNames(m_names);
}

void OrdersListState::openOrder(const QString &orderId)
{
    emit navigate(QStringLiteral("/orders/detail"), orderId);
}

void OrdersListState::newOrder()
{
    QVariantMap args;
    if (!m_customerId.isEmpty())
        args.insert(QStringLiteral("customerId"), m_customerId);
    emit navigate(QStringLiteral("/orders/form"), args);
}

void OrdersListState::openRouteDay()
{
    emit navigate(QStringLiteral("/orders/route-day"), {});
}

void OrdersListState::routeClosed(const QString &route, const QVariant &result)
{
    // Only the detail and form pages report a change, by closing with true; any other route or
    // result leaves the list alone.
    if ((route == QLatin1String("/orders/detail") || route == QLatin1String("/orders/form"))
        && result.toBool())
        reload();
}

} // namespace kp
