/*
 * Answers a view's reads of the language rows: roleNames() gives the roles the names QML uses,
 * data() returns one field of one row.
 */
#include "shell/language_list_model.h"

namespace kp {

QVariant LanguageListModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index yields an empty value instead of reaching m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SupportedLanguage &l = m_rows[index.row()];
    switch (role) {
    case CodeRole:
        return l.code;
    case NameRole:
        return l.name;
    case NativeNameRole:
        return l.nativeName;
    default:
        return {};
    }
}

QHash<int, QByteArray> LanguageListModel::roleNames() const
{
    return { { CodeRole, "code" }, { NameRole, "name" }, { NativeNameRole, "nativeName" } };
}

} // namespace kp
