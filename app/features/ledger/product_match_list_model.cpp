/*
 * Serves the found products to QML by role; a new role needs both a case in data and a name in
 * roleNames.
 */
#include "features/ledger/product_match_list_model.h"

namespace kp {

QVariant ProductMatchListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, child and out-of-range indexes before m_rows is read, since the row is used
    // below without another check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProductMatchRow &r = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return r.product.id;
    case NameRole:
        return r.product.name;
    case SalePriceRole:
        return r.product.salePrice;
    case UnitRole:
        return r.product.unit;
    case PriceTextRole:
        return r.priceText;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductMatchListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" }, { SalePriceRole, "salePrice" },
        { UnitRole, "unit" }, { PriceTextRole, "priceText" } };
}

} // namespace kp
