#include "features/products/product_suggestion_list_model.h"

namespace kp {

ProductSuggestionListModel::ProductSuggestionListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ProductSuggestionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductSuggestionListModel::data(const QModelIndex &index, int role) const
{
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
    return { { NameRole, "name" }, { UnitRole, "unit" }, { BarcodeRole, "barcode" } };
}

void ProductSuggestionListModel::setRows(const QVector<ProductSuggestion> &rows)
{
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    const int before = count();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (count() != before)
        emit countChanged();
}

} // namespace kp
