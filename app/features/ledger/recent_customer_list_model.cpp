/*
 * Serves customer rows to QML by role name, with a ready-made button label beside the raw fields.
 */
#include "features/ledger/recent_customer_list_model.h"

namespace kp {

QVariant RecentCustomerListModel::data(const QModelIndex &index, int role) const
{
    // The row indexes m_rows directly below, so an invalid or out-of-range index has to stop here
    // with an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Customer &c = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return c.id;
    case NameRole:
        return c.name;
    case IsFavoriteRole:
        return c.isFavorite;
    case LabelRole:
        return c.isFavorite ? QStringLiteral("★ ") + c.name : c.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentCustomerListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" }, { IsFavoriteRole, "isFavorite" },
        { LabelRole, "label" } };
}

} // namespace kp
