/*
 * Presents catalogue suggestions to QML as a flat, read-only list whose rows are replaced as a
 * whole.
 */
#include "features/products/product_suggestion_list_model.h"

namespace kp {

QVariant ProductSuggestionListModel::data(const QModelIndex &index, int role) const
{
    // m_rows.at() needs a valid row, so a stale or foreign index gets an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProductSuggestion &s = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return s.name;
    case UnitRole:
        return s.unit.value_or(QString());
    case BarcodeRole:
        return s.barcode.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductSuggestionListModel::roleNames() const
{
    // QML delegates bind to these names; category, source and priceHint have no role.
    return { { NameRole, "name" }, { UnitRole, "unit" }, { BarcodeRole, "barcode" } };
}

void ProductSuggestionListModel::setRows(QVector<ProductSuggestion> rows)
{
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    RowListModel::setRows(std::move(rows));
}

} // namespace kp
