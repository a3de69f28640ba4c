/*
 * Serves the summary lines to a view by role, and passes new lines to the base list only when they
 * differ from the current ones.
 */
#include "features/customers/post_save_summary_list_model.h"

namespace kp {

QVariant PostSaveSummaryListModel::data(const QModelIndex &index, int role) const
{
    // Guards the row lookup below: an invalid index or a row out of range yields an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PostSaveSummaryLine &l = m_rows[index.row()];
    switch (role) {
    case LabelRole:
        return l.label;
    case ValueRole:
        return l.value;
    case EmphasisRole:
        return l.emphasis;
    default:
        return {};
    }
}

QHash<int, QByteArray> PostSaveSummaryListModel::roleNames() const
{
    return { { LabelRole, "label" }, { ValueRole, "value" }, { EmphasisRole, "emphasis" } };
}

void PostSaveSummaryListModel::setRows(QVector<PostSaveSummaryLine> rows)
{
    if (rows == m_rows)
        return;
    RowListModel::setRows(std::move(rows));
}

} // namespace kp
