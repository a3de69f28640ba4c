/*
 * Exposes a sale's items to QML by role name and takes a whole new set of rows at a time. Optional
 * fields reach QML as empty strings, so bindings need not handle a missing value.
 */
#include "features/ledger/sale_item_list_model.h"

namespace kp {

QVariant SaleItemListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::SaleItem &i = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return i.id;
    case ProductIdRole:
        return i.productId.value_or(QString());
    case ProductNameRole:
        return i.productName;
    case QuantityRole:
        return i.quantity;
    case UnitRole:
        return i.unit;
    case UnitPriceRole:
        return i.unitPrice;
    case TotalAmountRole:
        return i.totalAmount;
    case NotesRole:
        return i.notes.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> SaleItemListModel::roleNames() const
{
    return { { IdRole, "id" }, { ProductIdRole, "productId" }, { ProductNameRole, "productName" },
        { QuantityRole, "quantity" }, { UnitRole, "unit" }, { UnitPriceRole, "unitPrice" },
        { TotalAmountRole, "totalAmount" }, { NotesRole, "notes" } };
}

void SaleItemListModel::setRows(QVector<db::SaleItem> rows)
{
    // Going from empty to empty changes nothing, so the view is spared a reset.
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    // The base class is named because an unqualified call would come back to this method and never
    // end.
    RowListModel::setRows(std::move(rows));
}

} // namespace kp
