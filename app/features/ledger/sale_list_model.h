#pragma once

// The sales a ledger list shows, newest sale date first, a page of 20 at a time, as
// TransactionNotifier loads them: a new first page resets the view, a further page is inserted
// below, a cancelled sale changes its own row and a deleted one leaves alone. The paging
// flags (loading, loadingMore, hasMore, errorText) and refresh()/loadMore() come from
// PagedListModel; the owner says where pages come from and how a load starts.

#include "database/rows/sale.h"
#include "ui/paged_list_model.h"

#include <functional>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/paged_list_model.h).
#ifdef Q_MOC_RUN
class SaleListModel : public kp::PagedListModel
#else
class SaleListModel : public PagedRows<db::Sale>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransactionNotifier")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the sale's id
        CustomerIdRole, ///< the customer's id; empty for a sale without customer
        SaleNumberRole, ///< "VRS-…", "ODM-…", "NAK-…"
        SaleTypeRole, ///< "credit", "payment", "cash", …
        PaymentMethodRole, ///< "cash" or "card"
        TotalAmountRole, ///< the sale's amount, rounded to the kuruş
        PaidAmountRole, ///< the part paid
        NotesRole, ///< the note; empty without one
        SaleDateRole, ///< when the sale happened
        StatusRole, ///< "pending", "completed", "cancelled", …
    };
    Q_ENUM(Role)

    using Fetch = std::function<QCoro::Task<Result<QList<db::Sale>>>(int offset, int limit)>;
    /// Starts the first page (refresh) or the next one the owner's way.
    using Start = std::function<void(bool refresh)>;

    using PagedRows::PagedRows;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Where pages come from.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    /// How refresh() and loadMore() from QML start a load (default: a page of this list alone).
    void setStart(Start start) { m_start = std::move(start); }

    /// Empties the list (the view resets); the paging flags stay.
    void clear() { setRows({}); }
    /// The listed sale with this one's id takes its values; false when it is not listed.
    bool replace(const db::Sale &sale);
    /// Takes the sale with this id out; false when it is not listed.
    bool removeId(const QString &saleId) { return PagedRows::removeId(saleId); }

protected:
    QCoro::Task<Result<QList<db::Sale>>> fetchRows(int offset, int limit) override;
    void startLoad(bool refresh) override;

private:
    Fetch m_fetch;
    Start m_start;
};

} // namespace kp
