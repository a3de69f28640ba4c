#include "features/ledger/sale_list_model.h"

namespace kp {

int SaleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SaleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Sale &s = m_rows[index.row()];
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

void SaleListModel::setRows(QVector<db::Sale> rows)
{
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void SaleListModel::append(const QVector<db::Sale> &page)
{
    if (page.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
}

int SaleListModel::indexOf(const QString &saleId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == saleId)
            return i;
    return -1;
}

bool SaleListModel::replace(const db::Sale &sale)
{
    const int at = indexOf(sale.id);
    if (at < 0)
        return false;
    m_rows[at] = sale;
    emit dataChanged(index(at), index(at));
    return true;
}

bool SaleListModel::removeId(const QString &saleId)
{
    const int at = indexOf(saleId);
    if (at < 0)
        return false;
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    endRemoveRows();
    return true;
}

} // namespace kp
