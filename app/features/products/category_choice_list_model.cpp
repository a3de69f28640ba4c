/*
 * Serves category entries to QML through roles and answers what a tapped row means. setChoices
 * swaps the whole list, and selectedRow is searched from the rows' flags on each read, so it
 * cannot drift from them.
 */
#include "features/products/category_choice_list_model.h"

namespace kp {

QVariant CategoryChoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CategoryChoice &c = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return int(c.kind);
    case CategoryIdRole:
        return c.categoryId;
    case NameRole:
        return c.name;
    case SelectedRole:
        return c.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryChoiceListModel::roleNames() const
{
    return { { KindRole, "kind" }, { CategoryIdRole, "categoryId" }, { NameRole, "name" },
        { SelectedRole, "selected" } };
}

void CategoryChoiceListModel::setChoices(QVector<CategoryChoice> rows)
{
    if (rows == m_rows)
        return;
    // Must be read before setRows replaces the rows. Positions are compared, not ids: a selection
    // moving from row 2 to row 4 signals, another category selected at the same row does not.
    const int before = selectedRow();
    setRows(std::move(rows));
    if (selectedRow() != before)
        emit selectedRowChanged();
}

int CategoryChoiceListModel::selectedRow() const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].selected)
            return i;
    }
    return 0;
}

int CategoryChoiceListModel::kindAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return Category;
    return int(m_rows[row].kind);
}

QVariant CategoryChoiceListModel::categoryAt(int row) const
{
    // A wrapped nullptr reaches QML as null, where an invalid QVariant would be undefined.
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != CategoryChoice::Kind::category)
        return QVariant::fromValue(nullptr);
    return m_rows[row].categoryId;
}

} // namespace kp
