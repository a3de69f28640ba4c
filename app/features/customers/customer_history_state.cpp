#include "features/customers/customer_history_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_entry_rows.h"

namespace kp {

CustomerHistoryState::CustomerHistoryState(QObject *parent)
    : ScreenStateBase(parent)
    , m_taken(new CustomerEntryListModel(this))
    , m_paid(new CustomerEntryListModel(this))
{
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("orders") },
        [this] { reload(); });
    // The mode picks the first tab's list, the currency writes the amounts.
    connect(this, &ScreenStateBase::sessionChanged, this, &CustomerHistoryState::reload);
}

CustomerHistoryState::~CustomerHistoryState() = default;

void CustomerHistoryState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit customerIdChanged();
    reload();
}

QString CustomerHistoryState::firstTabLabel() const
{
    return session().wholesale() ? translate(QStringLiteral("Sipariş geçmişi"))
                                 : translate(QStringLiteral("Veresiye geçmişi"));
}

void CustomerHistoryState::reload()
{
    if (!m_customerId.isEmpty())
        startInBackground(load(), QStringLiteral("⚠️ Müşteri geçmişi yüklenemedi: "));
}

QCoro::Task<> CustomerHistoryState::load()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    const auto customers = directory->repository();
    auto read = customers->getCustomer(m_customerId);
    const auto found = co_await read;
    if (life.expired())
        co_return;
    if (found.isFailure() || !found.value()) {
        // Without the customer's row there is no business to read in: both tabs say so.
        m_takenView = m_paidView = Failed;
        m_taken->setRows({});
        m_paid->setRows({});
        emit takenChanged();
        emit paidChanged();
        co_return;
    }
    m_customer = found.value();
    emit customerChanged();
    const QString businessId = m_customer->businessId;
    auto taken = loadTaken(businessId);
    co_await taken;
    if (life.expired())
        co_return;
    auto paid = loadPaid(businessId);
    co_await paid;
}

QCoro::Task<> CustomerHistoryState::loadTaken(QString businessId)
{
    const auto life = alive();
    const auto customers = session().customers()->repository();
    const auto format = [this](double amount) { return money(amount); };
    QVector<CustomerEntryRow> rows;
    bool failed = false;
    if (session().wholesale()) {
        auto task = customers->customerOrders(businessId, m_customerId);
        const auto orders = co_await task;
        if (life.expired())
            co_return;
        failed = orders.isFailure();
        if (!failed)
            for (const db::Order &order : orders.value())
                rows << orderEntry(order, format);
    } else {
        auto task
            = customers->customerSalesOfType(businessId, m_customerId, QStringLiteral("credit"));
        const auto sales = co_await task;
        if (life.expired())
            co_return;
        failed = sales.isFailure();
        if (!failed)
            for (const db::Sale &sale : sales.value())
                rows << saleEntry(sale, format);
    }
    m_taken->setRows(rows);
    m_takenView = failed ? Failed : (rows.isEmpty() ? Empty : Rows);
    emit takenChanged();
}

QCoro::Task<> CustomerHistoryState::loadPaid(QString businessId)
{
    const auto life = alive();
    const auto customers = session().customers()->repository();
    auto task = customers->customerSalesOfType(businessId, m_customerId, QStringLiteral("payment"));
    const auto sales = co_await task;
    if (life.expired())
        co_return;
    QVector<CustomerEntryRow> rows;
    if (sales.isSuccess())
        for (const db::Sale &sale : sales.value())
            rows << saleEntry(sale, [this](double amount) { return money(amount); });
    m_paid->setRows(rows);
    m_paidView = sales.isFailure() ? Failed : (rows.isEmpty() ? Empty : Rows);
    emit paidChanged();
}

void CustomerHistoryState::openEntry(int tab, int row)
{
    const CustomerEntryListModel *list = tab == 0 ? m_taken : m_paid;
    if (row < 0 || row >= list->count())
        return;
    const CustomerEntryRow &entry = list->row(row);
    emit navigate(entry.route, entry.id);
}

} // namespace kp
