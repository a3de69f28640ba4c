#include "features/customers/post_save_summary_list_model.h"

namespace kp {

int PostSaveSummaryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PostSaveSummaryListModel::data(const QModelIndex &index, int role) const
{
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
    const bool countMoves = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countMoves)
        emit countChanged();
}

} // namespace kp
