#include "features/ledger/customer_match_list_model.h"

namespace kp {

int CustomerMatchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustomerMatchListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Customer &c = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return c.id;
    case NameRole:
        return c.name;
    case BalanceRole:
        return c.balance;
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomerMatchListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" }, { BalanceRole, "balance" } };
}

void CustomerMatchListModel::setRows(QVector<db::Customer> rows)
{
    const bool countMoves = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countMoves)
        emit countChanged();
}

} // namespace kp
