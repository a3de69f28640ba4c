/*
 * Presents a paged list of sales to QML, with the source of its pages supplied from outside
 * through callbacks. Loading goes through m_start when that is set and otherwise through the
 * paging base; fetching a page goes through m_fetch. A single changed sale can be swapped in place
 * without loading again.
 */
#include "features/ledger/sale_list_model.h"

namespace kp {

QVariant SaleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A valid index can still have no row to show, so the pointer is checked before it is used.
    const db::Sale *shown = shownRow(index.row());
    if (!shown)
        return {};
    const db::Sale &s = *shown;
    switch (role) {
    case IdRole:
        return s.id;
    case CustomerIdRole:
        return s.customerId.value_or(QString());
    case SaleNumberRole:
        return s.saleNumber;
    case SaleTypeRole:
        return s.saleType;
    case PaymentMethodRole:
        return s.paymentMethod;
    case TotalAmountRole:
        return s.totalAmount;
    case PaidAmountRole:
        return s.paidAmount;
    case NotesRole:
        return s.notes.value_or(QString());
    case SaleDateRole:
        return s.saleDate;
    case StatusRole:
        return s.status;
    default:
        return {};
    }
}

QHash<int, QByteArray> SaleListModel::roleNames() const
{
    return { { IdRole, "id" }, { CustomerIdRole, "customerId" }, { SaleNumberRole, "saleNumber" },
        { SaleTypeRole, "saleType" }, { PaymentMethodRole, "paymentMethod" },
        { TotalAmountRole, "totalAmount" }, { PaidAmountRole, "paidAmount" },
        { NotesRole, "notes" }, { SaleDateRole, "saleDate" }, { StatusRole, "status" } };
}

QCoro::Task<Result<QList<db::Sale>>> SaleListModel::fetchRows(int offset, int limit)
{
    // Without a source the fetch ends in a failure, since calling an empty function would throw.
    if (!m_fetch)
        co_return Failure(AppFailure(QStringLiteral("no sale source")));
    auto request = m_fetch(offset, limit);
    co_return co_await request;
}

void SaleListModel::startLoad(bool refresh)
{
    // A set m_start takes over the load entirely: the base's own start is then not called from
    // here.
    if (m_start)
        m_start(refresh);
    else
        PagedRows::startLoad(refresh);
}

bool SaleListModel::replace(const db::Sale &sale)
{
    // The sale is matched by id. False tells the caller that the list does not hold it, and
    // nothing is added.
    const int at = indexOfId(sale.id);
    if (at < 0)
        return false;
    replaceRow(at, sale);
    return true;
}

} // namespace kp
