/*
 * Feeds the two tabs of a customer's history: what was taken (credit sales, or orders in wholesale
 * mode) and what was paid. A new customer id or a session change first reads the customer's row,
 * whose business id every page query needs, and only then refreshes both lists, which call back
 * into takenPage and paidPage. Table changes take a shorter path that rereads the rows already
 * shown. Each coroutine holds a life token and checks it after waiting, before it touches members
 * again.
 */
#include "features/customers/customer_history_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_entry_rows.h"

namespace kp {

CustomerHistoryState::CustomerHistoryState(QObject *parent)
    : ScreenStateBase(parent)
    , m_taken(new CustomerEntryPageModel(this))
    , m_paid(new CustomerEntryPageModel(this))
{
    m_taken->setFetch([this](int offset, int limit) { return takenPage(offset, limit); });
    m_paid->setFetch([this](int offset, int limit) { return paidPage(offset, limit); });
    // A tab's view depends on both the list's state and its count, so either signal has to
    // announce a change of the tab.
    for (auto changed : { &PagedListModel::stateChanged, &PagedListModel::countChanged }) {
        connect(m_taken, changed, this, &CustomerHistoryState::takenChanged);
        connect(m_paid, changed, this, &CustomerHistoryState::paidChanged);
    }
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("orders") }, [this] {
            // Until a customer has been read there is no business id, and the page functions would
            // only fail.
            if (m_customer)
                startInBackground(
                    reloadHeld(), QStringLiteral("⚠️ Müşteri geçmişi yenilenemedi: "));
        });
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
    // Tests the same mode as takenPage, so the label and the kind of rows under it change
    // together.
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
    // Held in a local so the repository outlives the wait, even if the session drops its directory
    // meanwhile.
    const auto customers = directory->repository();
    auto read = customers->getCustomer(m_customerId);
    const auto found = co_await read;
    // The screen may have been closed during the read; from here on members are used.
    if (life.expired())
        co_return;
    if (found.isFailure() || !found.value()) {
        // Without the customer's row there is no business to read in: both tabs say so.
        m_customerFailed = true;
        m_customer.reset();
        m_taken->clear();
        m_paid->clear();
        emit takenChanged();
        emit paidChanged();
        co_return;
    }
    // Has to be reset, since viewOf puts this flag above anything the lists hold.
    m_customerFailed = false;
    m_customer = found.value();
    emit customerChanged();
    // Refreshed only after m_customer is set: takenPage and paidPage answer a failure without it.
    m_taken->refresh();
    m_paid->refresh();
}

QCoro::Task<> CustomerHistoryState::reloadHeld()
{
    // Quietly, in place: a failure keeps the rows shown, as the list's own reload does.
    const auto life = alive();
    auto taken = m_taken->reloadShown();
    co_await taken;
    // The second list belongs to this object too, so it can't be reached once the object is gone.
    if (life.expired())
        co_return;
    auto paid = m_paid->reloadShown();
    co_await paid;
}

QCoro::Task<Result<QList<CustomerEntryRow>>> CustomerHistoryState::takenPage(int offset, int limit)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory || !m_customer)
        co_return Failure(AppFailure(QStringLiteral("no customer")));
    const auto customers = directory->repository();
    const QString businessId = m_customer->businessId;
    QList<CustomerEntryRow> rows;
    // The mode is read for each page, which is why a session change has to reload from the first
    // page instead of continuing a list of the other kind.
    if (session().wholesale()) {
        auto task = customers->customerOrders(businessId, m_customerId, limit, offset);
        const auto orders = co_await task;
        if (orders.isFailure())
            co_return Failure(orders.failure());
        // The row builders call money() on this object, so a closed screen gets an empty page
        // without formatting anything.
        if (life.expired())
            co_return Success(rows);
        for (const db::Order &order : orders.value())
            rows << orderEntry(order, [this](double amount) { return money(amount); });
        co_return Success(rows);
    }
    auto task = customers->customerSalesOfType(
        businessId, m_customerId, QStringLiteral("credit"), limit, offset);
    const auto sales = co_await task;
    if (sales.isFailure())
        co_return Failure(sales.failure());
    if (life.expired())
        co_return Success(rows);
    for (const db::Sale &sale : sales.value())
        rows << saleEntry(sale, [this](double amount) { return money(amount); });
    co_return Success(rows);
}

// Payments are read the same way in both modes, so there is no wholesale branch here.
QCoro::Task<Result<QList<CustomerEntryRow>>> CustomerHistoryState::paidPage(int offset, int limit)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory || !m_customer)
        co_return Failure(AppFailure(QStringLiteral("no customer")));
    auto task = directory->repository()->customerSalesOfType(
        m_customer->businessId, m_customerId, QStringLiteral("payment"), limit, offset);
    const auto sales = co_await task;
    if (sales.isFailure())
        co_return Failure(sales.failure());
    QList<CustomerEntryRow> rows;
    if (life.expired())
        co_return Success(rows);
    for (const db::Sale &sale : sales.value())
        rows << saleEntry(sale, [this](double amount) { return money(amount); });
    co_return Success(rows);
}

// The order decides: a failure hides rows still held, and rows count before the loading state, so
// a list with 20 rows stays visible while more are read. Empty is answered only once a load has
// finished; until then no rows means Waiting.
CustomerHistoryState::TabView CustomerHistoryState::viewOf(const CustomerEntryPageModel *list) const
{
    if (m_customerFailed || list->state() == PagedListModel::Failed)
        return Failed;
    if (list->count() > 0)
        return Rows;
    return list->state() == PagedListModel::Loaded ? Empty : Waiting;
}

void CustomerHistoryState::openEntry(int tab, int row)
{
    // Tab 0 is the taken list and any other number the paid one. A row the list can't give
    // navigates nowhere; otherwise the entry's own route picks the sale or order page.
    const CustomerEntryPageModel *list = tab == 0 ? m_taken : m_paid;
    if (const CustomerEntryRow *entry = list->rowAt(row))
        emit navigate(entry->route, entry->id);
}

} // namespace kp
