/*
 * Loads one customer's open orders for a card and turns its taps into navigation or an immediate
 * delivery. The customer id has to be set before start(), because load() reads nothing without it.
 * Reloads pass through load(), which stores the summary and the list together and hands the newest
 * rows to the model. An immediate delivery goes from askDelivery() to the view, back through
 * deliverAs() and into deliverNow(), with m_delivering blocking a second one until the first has
 * answered.
 */
#include "features/orders/dealer_open_orders_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

DealerOpenOrdersState::DealerOpenOrdersState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_orders(new OrderCardListModel(this))
{ }

void DealerOpenOrdersState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    m_repository = std::move(repository);
}

// Reads nothing itself; the rows follow the new id at the next reload().
void DealerOpenOrdersState::setCustomerId(const QString &v)
{
    m_customerId = v;
    emit inputsChanged();
}

void DealerOpenOrdersState::setCustomerName(const QString &v)
{
    m_customerName = v;
    emit inputsChanged();
}

QString DealerOpenOrdersState::headerText() const
{
    if (!m_summary || m_summary->count == 0)
        return translate(QStringLiteral("Açık sipariş yok"));
    return translate(QStringLiteral("{0} açık sipariş · {1}"),
        { m_summary->count, formatMoney(m_summary->total) });
}

void DealerOpenOrdersState::start()
{
    reload();
    reloadOnTableChanges({ QStringLiteral("orders") }, [this] { reload(); });
}

void DealerOpenOrdersState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Bayinin siparişleri okunamadı: "));
}

QCoro::Task<> DealerOpenOrdersState::load()
{
    const QString business = session().businessId();
    // Without a business or a customer the earlier rows stay and no signal goes out.
    if (business.isEmpty() || m_customerId.isEmpty())
        co_return;
    // The object can be destroyed while a read is awaited, so self is checked after each co_await
    // before a member is touched.
    QPointer<DealerOpenOrdersState> self(this);
    auto summaryTask = m_repository->loadOrderSummary(business, m_customerId);
    auto summary = co_await summaryTask;
    if (!self)
        co_return;
    auto listTask = m_repository->queryOrders(business, openOrderStatuses(), m_customerId);
    auto list = co_await listTask;
    if (!self)
        co_return;
    // Stored only once both reads are back, so header and rows change under one signal. A failed
    // read becomes an empty value.
    m_summary = summary.isSuccess() ? std::optional<OrderSummary>(summary.value()) : std::nullopt;
    m_open = list.isSuccess() ? list.value() : QVector<db::Order>();
    // Newest first, as the card shows them.
    std::sort(m_open.begin(), m_open.end(),
        [](const db::Order &a, const db::Order &b) { return a.createdAt > b.createdAt; });
    // m_open keeps the full list for showAll() and deliveryTitle(): with 5 orders the model gets 3
    // and showAll() is true.
    m_orders->setOrders(m_open.mid(0, 3));
    emit ordersChanged();
}

void DealerOpenOrdersState::openAll()
{
    emit navigate(QStringLiteral("/orders"),
        QVariantMap { { QStringLiteral("customerId"), m_customerId },
            { QStringLiteral("customerName"), m_customerName } });
}

void DealerOpenOrdersState::newOrder()
{
    emit navigate(QStringLiteral("/orders/form"),
        QVariantMap { { QStringLiteral("customerId"), m_customerId } });
}

void DealerOpenOrdersState::askDelivery(const QString &orderId)
{
    if (!m_delivering.isEmpty())
        return;
    emit deliveryChoiceRequested(orderId);
}

QString DealerOpenOrdersState::deliveryTitle(const QString &orderId) const
{
    for (const db::Order &o : m_open) {
        if (o.id == orderId)
            return o.orderNumber + QStringLiteral(" · ") + formatMoney(o.totalAmount);
    }
    return {};
}

void DealerOpenOrdersState::deliverAs(const QString &orderId, const QString &answer)
{
    // Checked again here, since a delivery may have started while the sheet was open.
    if (!m_delivering.isEmpty() || orderId.isEmpty())
        return;
    if (answer == QLatin1String("detay")) {
        emit navigate(QStringLiteral("/orders/deliver"),
            QVariantMap { { QStringLiteral("orderId"), orderId },
                { QStringLiteral("dealerName"), m_customerName },
                { QStringLiteral("currency"), currency() } });
        return;
    }
    startInBackground(deliverNow(orderId, answer), QStringLiteral("⚠️ Teslim kaydedilemedi: "));
}

// The strings are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> DealerOpenOrdersState::deliverNow(QString orderId, QString answer)
{
    QPointer<DealerOpenOrdersState> self(this);
    m_delivering = orderId;
    emit deliveringChanged();
    DeliveryRequest request;
    request.orderId = orderId;
    const QString signedIn = session().signedInUserId();
    request.userId = signedIn.isEmpty() ? std::nullopt : std::optional<QString>(signedIn);
    // "veresiye" gives credit with "cash" as method, "kart" gives no credit with "card", and
    // another answer is a plain cash sale.
    request.isCredit = answer == QLatin1String("veresiye");
    request.paymentMethod
        = answer == QLatin1String("kart") ? QStringLiteral("card") : QStringLiteral("cash");
    auto task = m_repository->deliverOrder(request);
    auto result = co_await task;
    if (!self)
        co_return;
    // Cleared before the result is examined, so a failed delivery can be tried again.
    m_delivering.clear();
    emit deliveringChanged();
    if (result.isFailure()) {
        showError(result.failure().message());
    } else if (request.isCredit) {
        showSuccess(translate(QStringLiteral("Teslim edildi — borca yazıldı")));
    } else if (answer == QLatin1String("kart")) {
        showSuccess(translate(QStringLiteral("Teslim edildi — kredi kartı satışı kaydedildi")));
    } else {
        showSuccess(translate(QStringLiteral("Teslim edildi — nakit satış kaydedildi")));
    }
    reload();
    emit balanceMayHaveChanged();
}

void DealerOpenOrdersState::routeClosed(const QString &route, const QVariant &result)
{
    Q_UNUSED(result);
    // The prefix also matches "/orders/form" and "/orders/deliver", the pages opened from here.
    if (route.startsWith(QLatin1String("/orders"))) {
        reload();
        emit balanceMayHaveChanged();
    }
}

} // namespace kp
