/*
 * Answers roles from the rows the paged base holds and hands each page request to the function
 * given to setFetch, which must be set before a page can arrive.
 */
#include "features/customers/customer_entry_page_model.h"

namespace kp {

CustomerEntryPageModel::CustomerEntryPageModel(QObject *parent)
    : PagedRows<CustomerEntryRow>(parent)
{ }

CustomerEntryPageModel::~CustomerEntryPageModel() = default;

QVariant CustomerEntryPageModel::data(const QModelIndex &index, int role) const
{
    const CustomerEntryRow *row = index.isValid() ? shownRow(index.row()) : nullptr;
    return row ? customerEntryField(*row, role) : QVariant();
}

QHash<int, QByteArray> CustomerEntryPageModel::roleNames() const
{
    return customerEntryRoleNames();
}

QCoro::Task<Result<QList<CustomerEntryRow>>> CustomerEntryPageModel::fetchRows(
    int offset, int limit)
{
    // Calling an empty std::function would throw; an unset source becomes an ordinary failed page
    // instead.
    if (!m_fetch)
        co_return Failure(AppFailure(QStringLiteral("no history source")));
    auto request = m_fetch(offset, limit);
    co_return co_await request;
}

} // namespace kp
