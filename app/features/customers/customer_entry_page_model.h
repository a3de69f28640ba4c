#pragma once

// A customer's history of one kind (credit sales, payments or orders) as a paged list: the rows
// and roles of CustomerEntryListModel, read a page at a time in the history's order, so a
// customer with years of sales shows its newest at once and holds only a window of them.
//
//   model.setFetch([](int offset, int limit) { return readEntries(offset, limit); });
//   model.refresh();

#include "features/customers/customer_entry_list_model.h"
#include "ui/paged_list_model.h"

#include <functional>

namespace kp {

// moc is shown the QObject class PagedRows derives from (see CustomerListModel).
#ifdef Q_MOC_RUN
class CustomerEntryPageModel : public kp::PagedListModel
#else
class CustomerEntryPageModel : public PagedRows<CustomerEntryRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a customer's history")

public:
    using Fetch
        = std::function<QCoro::Task<Result<QList<CustomerEntryRow>>>(int offset, int limit)>;

    explicit CustomerEntryPageModel(QObject *parent = nullptr);
    ~CustomerEntryPageModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Where the pages come from.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    /// Empties the list (the customer has no row to read a history of).
    void clear() { setRows({}); }

protected:
    QCoro::Task<Result<QList<CustomerEntryRow>>> fetchRows(int offset, int limit) override;

private:
    Fetch m_fetch;
};

} // namespace kp
