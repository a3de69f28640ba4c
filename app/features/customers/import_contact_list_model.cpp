/*
 * Answers a view's lookups by role from the import rows, under the names that QML delegates bind
 * to.
 */
#include "features/customers/import_contact_list_model.h"

namespace kp {

QVariant ImportContactListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one past the last row, yields an empty variant, so row() is reached
    // only for a row that exists.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ImportContactRow &r = row(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case NameRole:
        return r.name;
    case LineRole:
        return r.line;
    case CheckedRole:
        return r.checked;
    case EnabledRole:
        return r.enabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportContactListModel::roleNames() const
{
    return { { IdRole, "contactId" }, { NameRole, "name" }, { LineRole, "line" },
        { CheckedRole, "ticked" }, { EnabledRole, "selectable" } };
}

} // namespace kp
