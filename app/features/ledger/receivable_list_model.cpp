/*
 * Serves receivable rows to a QML view, which finds a role through roleNames() and then gets that
 * field from data() as stored.
 */
#include "features/ledger/receivable_list_model.h"

namespace kp {

QVariant ReceivableListModel::data(const QModelIndex &index, int role) const
{
    // isValid() already excludes negative rows; row 3 of 3 stops here, before row() is reached.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ReceivableRow &r = row(index.row());
    switch (role) {
    case CustomerIdRole:
        return r.customerId;
    case NameRole:
        return r.name;
    case BadgeRole:
        return r.badge;
    case ToneRole:
        return r.tone;
    case DetailRole:
        return r.detail;
    case AmountTextRole:
        return r.amountText;
    default:
        return {};
    }
}

// Replaces the inherited names rather than extending them, so a role missing here cannot be read
// by name in a delegate.
QHash<int, QByteArray> ReceivableListModel::roleNames() const
{
    return { { CustomerIdRole, "customerId" }, { NameRole, "name" }, { BadgeRole, "badge" },
        { ToneRole, "tone" }, { DetailRole, "detail" }, { AmountTextRole, "amountText" } };
}

} // namespace kp
