/*
 * Runs the search behind the customer picker and holds its result rows. start and each changed
 * query launch search, which asks the session's directory and fills the list model; choose then
 * turns a row into the map the dialog returns. Searches may overlap, and a serial number decides
 * whose answer is shown.
 */
#include "features/customers/customer_picker_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_maps.h"

namespace kp {

namespace {
constexpr int kShownLimit = 200;
}

CustomerPickerState::CustomerPickerState(QObject *parent)
    : ScreenStateBase(parent)
    , m_shown(new CustomerListModel(this))
{
    // The count line depends on both the number of rows and whether a query is typed, so either
    // change has to announce it.
    connect(m_shown, &PagedListModel::countChanged, this, &CustomerPickerState::countLineChanged);
    connect(this, &CustomerPickerState::queryChanged, this, &CustomerPickerState::countLineChanged);
}

void CustomerPickerState::setQuery(const QString &q)
{
    if (q == m_query)
        return;
    m_query = q;
    emit queryChanged();
    startInBackground(search(), QStringLiteral("⚠️ Müşteri araması yapılamadı: "));
}

QString CustomerPickerState::countLine() const
{
    if (m_query.isEmpty())
        return {};
    return translate(QStringLiteral("{0} sonuç bulundu"), { m_shown->count() });
}

QString CustomerPickerState::emptyText() const
{
    if (!m_query.isEmpty())
        return translate(QStringLiteral("\"{0}\" için sonuç bulunamadı"), { m_query });
    return translate(QStringLiteral("Henüz müşteri eklenmemiş"));
}

void CustomerPickerState::start()
{
    startInBackground(search(), QStringLiteral("⚠️ Müşteri araması yapılamadı: "));
}

QCoro::Task<> CustomerPickerState::search()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    // Every search takes a new number: if start is number 1 and typing begins number 2, a late
    // answer to 1 no longer matches m_serial and is dropped.
    const quint64 serial = ++m_serial;
    if (!directory || session().businessId().isEmpty()) {
        setLoading(false);
        co_return;
    }
    CustomerSearch q;
    q.businessId = session().businessId();
    q.text = m_query;
    q.limit = kShownLimit;
    auto task = directory->search(q);
    const auto result = co_await task;
    if (life.expired() || serial != m_serial)
        co_return;
    // A failed search empties the list, so rows of an earlier query do not stay under the new one.
    m_shown->showRows(result.isSuccess() ? result.value().customers : QList<db::Customer> {});
    setLoading(false);
}

void CustomerPickerState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QVariant CustomerPickerState::choose(int row) const
{
    const db::Customer *customer = m_shown->rowAt(row);
    return customer ? QVariant(customerToMap(*customer)) : QVariant();
}

} // namespace kp
