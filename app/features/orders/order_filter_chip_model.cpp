/*
 * Shows one chip per entry of allOrderStatuses(), with the row number as the index into that list.
 * The model keeps only the selection: toggled works out the next one without changing anything,
 * and setSelected stores it and refreshes the chips.
 */
#include "features/orders/order_filter_chip_model.h"

namespace kp {

int OrderFilterChipModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(allOrderStatuses().size());
}

QVariant OrderFilterChipModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const OrderStatus status = allOrderStatuses().at(index.row());
    switch (role) {
    case LabelRole:
        return orderStatusChipLabel(status);
    case SelectedRole:
        return m_selected.contains(status);
    case ColorRole:
        return orderStatusColor(status);
    default:
        return {};
    }
}

QHash<int, QByteArray> OrderFilterChipModel::roleNames() const
{
    return { { LabelRole, "label" }, { SelectedRole, "selected" }, { ColorRole, "chipColor" } };
}

void OrderFilterChipModel::setSelected(const QList<OrderStatus> &selected)
{
    m_selected = selected;
    emit dataChanged(index(0), index(rowCount() - 1), { SelectedRole });
}

QList<OrderStatus> OrderFilterChipModel::toggled(int row) const
{
    QList<OrderStatus> out;
    for (int i = 0; i < rowCount(); ++i) {
        const OrderStatus s = allOrderStatuses().at(i);
        // Keeps a selected status unless it is the given row, and adds an unselected one only if
        // it is. With rows 0 and 2 selected, row 2 leaves row 0 alone.
        if ((i == row) != m_selected.contains(s))
            out << s;
    }
    return out;
}

} // namespace kp
