/*
 * Serves the product cards by role and changes them one row at a time. A caller finds a row with
 * indexOf and hands its replacement to updateRow, where operator== decides whether the view hears
 * of it at all.
 */
#include "features/ledger/credit_product_list_model.h"

namespace kp {

// Compares the value behind each role that data() serves. A new role needs its field here too, or
// updateRow would take a changed row for an unchanged one and drop it. Doubles are compared
// exactly, so even a tiny difference counts as a change.
bool CreditProductRow::operator==(const CreditProductRow &o) const
{
    return product.id == o.product.id && product.name == o.product.name
        && product.barcode == o.product.barcode && product.salePrice == o.product.salePrice
        && product.stockQuantity == o.product.stockQuantity && product.unit == o.product.unit
        && selected == o.selected && quantity == o.quantity && unitPrice == o.unitPrice
        && lineTotal == o.lineTotal && stockText == o.stockText && stockShort == o.stockShort
        && priceText == o.priceText && lineTotalText == o.lineTotalText;
}

QVariant CreditProductListModel::data(const QModelIndex &index, int role) const
{
    // Lets through only a top-level index of this model within its rows, which keeps the access
    // below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CreditProductRow &r = m_rows[index.row()];
    switch (role) {
    case ProductIdRole:
        return r.product.id;
    case NameRole:
        return r.product.name;
    case BarcodeRole:
        return r.product.barcode.value_or(QString());
    case SalePriceRole:
        return r.product.salePrice;
    case StockQuantityRole:
        return r.product.stockQuantity;
    case UnitRole:
        return r.product.unit;
    case SelectedRole:
        return r.selected;
    case QuantityRole:
        return r.quantity;
    case UnitPriceRole:
        return r.unitPrice;
    case LineTotalRole:
        return r.lineTotal;
    case StockTextRole:
        return r.stockText;
    case StockShortRole:
        return r.stockShort;
    case PriceTextRole:
        return r.priceText;
    case LineTotalTextRole:
        return r.lineTotalText;
    default:
        return {};
    }
}

QHash<int, QByteArray> CreditProductListModel::roleNames() const
{
    return { { ProductIdRole, "productId" }, { NameRole, "name" }, { BarcodeRole, "barcode" },
        { SalePriceRole, "salePrice" }, { StockQuantityRole, "stockQuantity" },
        { UnitRole, "unit" }, { SelectedRole, "selected" }, { QuantityRole, "quantity" },
        { UnitPriceRole, "unitPrice" }, { LineTotalRole, "lineTotal" },
        { StockTextRole, "stockText" }, { StockShortRole, "stockShort" },
        { PriceTextRole, "priceText" }, { LineTotalTextRole, "lineTotalText" } };
}

// Scans from the top, so of two rows with the same id only the upper one is found.
int CreditProductListModel::indexOf(const QString &productId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].product.id == productId)
            return i;
    return -1;
}

// Does not look for the id among the rows; ask indexOf first to avoid a second card for the same
// product.
void CreditProductListModel::prepend(const CreditProductRow &row)
{
    beginInsertRows({}, 0, 0);
    m_rows.prepend(row);
    endInsertRows();
    emit countChanged();
}

void CreditProductListModel::updateRow(int index, const CreditProductRow &row)
{
    // The range check also takes the -1 of indexOf, so an unlisted product changes nothing.
    if (index < 0 || index >= m_rows.size() || m_rows[index] == row)
        return;
    m_rows[index] = row;
    // Without a list of roles the signal stands for all roles of this one row.
    emit dataChanged(this->index(index), this->index(index));
}

} // namespace kp
