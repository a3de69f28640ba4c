#include "features/ledger/quick_customer_picker_state.h"

#include "features/customers/customer_directory.h"
#include "features/customers/customer_maps.h"
#include "features/customers/customer_search.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "core/translation_service.h"

namespace kp {

namespace {
constexpr int kMatchLimit = 100;
}

QuickCustomerPickerState::QuickCustomerPickerState(QObject *parent)
    : ScreenStateBase(parent)
    , m_matches(new ScreenRowsModel(customerMapKeys(), this))
{ }

void QuickCustomerPickerState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
    search();
}

bool QuickCustomerPickerState::offerNewName() const
{
    return offersNewName(m_searchText, m_exactNameExists);
}

QString QuickCustomerPickerState::offerTitle() const
{
    return translate(QStringLiteral("\"{0}\" adıyla ekle"), { m_searchText.trimmed() });
}

QString QuickCustomerPickerState::hint() const
{
    return translate(m_noCustomers ? QStringLiteral("Müşterinin adını yazın")
                                   : QStringLiteral("Müşteri ara veya yeni ad yazın"));
}

void QuickCustomerPickerState::start()
{
    search();
}

QCoro::Task<> QuickCustomerPickerState::search()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory || session().businessId().isEmpty())
        co_return;
    const quint64 serial = ++m_serial;
    CustomerSearch query;
    query.businessId = session().businessId();
    query.text = m_searchText;
    query.limit = kMatchLimit;
    auto task = directory->search(query);
    const auto result = co_await task;
    if (life.expired() || serial != m_serial || result.isFailure())
        co_return;
    QVector<QVariantMap> rows;
    for (const auto &c : result.value().customers)
        rows.append(customerToMap(c));
    m_matches->setRows(rows);
    m_exactNameExists = result.value().exactNameExists;
    if (isBlankCustomerSearch(m_searchText))
        m_noCustomers = rows.isEmpty();
    emit changed();
}

QVariant QuickCustomerPickerState::chooseRow(int row) const
{
    const QVariantMap c = m_matches->get(row);
    return c.isEmpty() ? QVariant() : QVariant(c);
}

QVariant QuickCustomerPickerState::newNameRequest() const
{
    return QVariantMap { { QStringLiteral("newName"), m_searchText.trimmed() } };
}

QVariant QuickCustomerPickerState::doneAction() const
{
    if (offerNewName() && m_matches->count() == 0)
        return newNameRequest();
    return QVariant();
}

} // namespace kp
