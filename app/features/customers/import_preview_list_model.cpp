/*
 * Serves each previewed record to QML under the role names "title" and "detail"; an invalid index,
 * a row past the end or another role gives an empty value.
 */
#include "features/customers/import_preview_list_model.h"

namespace kp {

QVariant ImportPreviewListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ImportPreviewRow &r = row(index.row());
    switch (role) {
    case TitleRole:
        return r.title;
    case DetailRole:
        return r.detail;
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportPreviewListModel::roleNames() const
{
    return { { TitleRole, "title" }, { DetailRole, "detail" } };
}

} // namespace kp
