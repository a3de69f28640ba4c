/*
 * Runs the customer search behind the picker and works out what to offer beside the matches. A new
 * text goes through setSearchText, which announces what already follows from the text and then
 * starts search; the answer fills the match list and the two flags, and publish announces again.
 * The choice leaves as a QVariant: a customer map from chooseRow, or a "newName" map.
 */
#include "features/ledger/quick_customer_picker_state.h"

#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_maps.h"
#include "features/customers/customer_search.h"
#include "features/ledger/quick_customer_picker_rules.h"

namespace kp {

namespace {
constexpr int kMatchLimit = 100;
}

QuickCustomerPickerState::QuickCustomerPickerState(QObject *parent)
    : ScreenStateBase(parent)
    , m_matches(new CustomerMatchListModel(this))
{
    // Takes the starting values as already announced, so the first publish signals real changes
    // only; the offer title, for one, has its fixed words even with no text typed.
    m_shown = computeShown();
}

void QuickCustomerPickerState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    publish();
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

// The values are listed in the field order of Shown; two neighbouring bools swapped would still
// compile.
QuickCustomerPickerState::Shown QuickCustomerPickerState::computeShown() const
{
    return { offerNewName(), offerTitle(), m_noCustomers, showEmptyLine() };
}

void QuickCustomerPickerState::publish()
{
    const Shown now = computeShown();
    // The new values are stored before any signal goes out, so a handler that leads back into
    // publish compares with them and does not announce the same change twice.
    const Shown before = std::exchange(m_shown, now);
    if (now.offerNewName != before.offerNewName || now.offerTitle != before.offerTitle)
        emit offerChanged();
    if (now.noCustomers != before.noCustomers)
        emit noCustomersChanged();
    if (now.showEmptyLine != before.showEmptyLine)
        emit showEmptyLineChanged();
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
    // Each search takes a number, and only the latest may fill the list. With "Al" as search 1 and
    // "Ali" as search 2, a late answer to 1 finds m_serial at 2 and is dropped. A failed search
    // leaves the previous rows and flags as they were.
    const quint64 serial = ++m_serial;
    CustomerSearch query;
    query.businessId = session().businessId();
    query.text = m_searchText;
    query.limit = kMatchLimit;
    auto task = directory->search(query);
    const auto result = co_await task;
    if (life.expired() || serial != m_serial || result.isFailure())
        co_return;
    m_matches->setRows(result.value().customers);
    m_exactNameExists = result.value().exactNameExists;
    // Zero rows mean "no customers" only when the search is blank; for a typed name they just mean
    // that nobody matches, so the flag keeps its last value.
    if (isBlankCustomerSearch(m_searchText))
        m_noCustomers = m_matches->count() == 0;
    publish();
}

QVariant QuickCustomerPickerState::chooseRow(int row) const
{
    // The answer is the customer as every customer choice hands it on.
    if (row < 0 || row >= m_matches->count())
        return QVariant();
    return customerToMap(m_matches->rows()[row]);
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
