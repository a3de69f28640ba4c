#include "features/ledger/customer_match_list_model.h"

namespace kp {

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

} // namespace kp
