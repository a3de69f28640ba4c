#include "features/customers/post_save_button_list_model.h"

namespace kp {

QVariant PostSaveButtonListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PostSaveButton &b = m_rows[index.row()];
    const bool close = b.action == QLatin1String("kapat");
    switch (role) {
    case LabelRole:
        return b.label;
    case ActionRole:
        return b.action;
    case PrimaryRole:
        return b.primary;
    case OutlinedRole:
        return !b.primary && !close;
    case TextOnlyRole:
        return close;
    default:
        return {};
    }
}

QHash<int, QByteArray> PostSaveButtonListModel::roleNames() const
{
    // Named apart from the button's own properties (label, action, primary, ...), so a delegate
    // can take each role as a required property of its own.
    return { { LabelRole, "caption" }, { ActionRole, "answer" }, { PrimaryRole, "isPrimary" },
        { OutlinedRole, "isOutlined" }, { TextOnlyRole, "isTextOnly" } };
}

void PostSaveButtonListModel::setRows(QVector<PostSaveButton> rows)
{
    if (rows == m_rows)
        return;
    RowListModel::setRows(std::move(rows));
}

} // namespace kp
