#include "features/ledger/product_match_list_model.h"

namespace kp {

int ProductMatchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductMatchListModel::data(const QModelIndex &index, int role) const
{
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

void ProductMatchListModel::setRows(QVector<ProductMatchRow> rows)
{
    const bool countMoves = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countMoves)
        emit countChanged();
}

} // namespace kp
