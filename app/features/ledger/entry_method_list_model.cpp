/*
 * offer() turns the available methods into rows, data() serves them, and find() leads a view's
 * answer back to its row. MethodRole and find() both go through methodName, so the text a view was
 * given is the text that finds the row.
 */
#include "features/ledger/entry_method_list_model.h"

#include "core/translation_service.h"

namespace kp {

int EntryMethodListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EntryMethodListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EntryMethodRow &row = m_rows[index.row()];
    switch (role) {
    case MethodRole:
        return methodName(row.method);
    case TitleRole:
        // The row keeps the untranslated text.
        return translate(row.action.title);
    case SubtitleRole:
        return translate(row.action.subtitle);
    case IconTextRole:
        return row.action.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryMethodListModel::roleNames() const
{
    return { { MethodRole, "method" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { IconTextRole, "iconText" } };
}

void EntryMethodListModel::offer(
    const NewEntryOptions &options, const std::optional<QString> &customerId)
{
    QVector<EntryMethodRow> rows;
    for (CreateEntryMethod method : options.availableMethods())
        rows.append({ method, entryActionFor(method, customerId, options.isWholesale()) });
    // The new rows are complete before the reset starts. Replacing them ends the life of pointers
    // that find() gave out earlier.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The pointer holds only until the next offer().
const EntryMethodRow *EntryMethodListModel::find(const QString &method) const
{
    for (const EntryMethodRow &row : m_rows)
        if (methodName(row.method) == method)
            return &row;
    return nullptr;
}

} // namespace kp
