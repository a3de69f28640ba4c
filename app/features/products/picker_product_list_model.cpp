/*
 * Serves the product rows held in memory to a view, working out each row's stock level and texts
 * when the view asks instead of storing them. setRows resets the model, while appendRows announces
 * an insertion at the end; both report a changed count through countChanged. The currency is
 * shared by the whole list and enters only the price text.
 */
#include "features/products/picker_product_list_model.h"

#include "core/number_format.h"
#include "features/products/product_text.h"

namespace kp {

PickerProductListModel::PickerProductListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int PickerProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickerProductListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Product &p = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return p.id;
    case NameRole:
        return p.name;
    case StockLevelRole:
        switch (stockLevelOf(p)) {
        case kp::StockLevel::out:
            return OutOfStock;
        case kp::StockLevel::low:
            return LowStock;
        case kp::StockLevel::inStock:
            return InStock;
        }
        return InStock;
    case StockTextRole:
        return pickerStockText(p);
    case PriceTextRole:
        return formatMoney(p.salePrice, m_currency);
    default:
        return {};
    }
}

QHash<int, QByteArray> PickerProductListModel::roleNames() const
{
    return { { IdRole, "productId" }, { NameRole, "name" }, { StockLevelRole, "stockLevel" },
        { StockTextRole, "stockText" }, { PriceTextRole, "priceText" } };
}

void PickerProductListModel::setRows(const QVector<db::Product> &rows)
{
    const int before = count();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void PickerProductListModel::appendRows(const QVector<db::Product> &rows)
{
    if (rows.isEmpty())
        return;
    // The range is inclusive: with 20 rows shown, a page of 10 announces 20 to 29. An empty page
    // would give a last row before the first, hence the return above.
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
    emit countChanged();
}

void PickerProductListModel::setCurrency(const QString &currency)
{
    const QString effective = currency.isEmpty() ? QStringLiteral("TRY") : currency;
    if (effective == m_currency)
        return;
    m_currency = effective;
    // Only the price role is announced, as the other roles do not use the currency. Without rows
    // there is no valid first or last index to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(count() - 1), { PriceTextRole });
}

} // namespace kp
