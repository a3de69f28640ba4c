/*
 * Turns ledger rows into the values and names that QML delegates bind to. The switch and the name
 * table are free functions, so a list that keeps its rows elsewhere can answer the same roles from
 * a row it has found itself.
 */
#include "features/customers/customer_entry_list_model.h"

namespace kp {

// A role outside the enum, such as Qt::DisplayRole, gives an invalid QVariant. A new role needs
// both a case here and a name in customerEntryRoleNames before a delegate can read it.
QVariant customerEntryField(const CustomerEntryRow &r, int role)
{
    using Role = CustomerEntryListModel::Role;
    switch (role) {
    case Role::IdRole:
        return r.id;
    case Role::RouteRole:
        return r.route;
    case Role::TitleRole:
        return r.title;
    case Role::SubtitleRole:
        return r.subtitle;
    case Role::EndTextRole:
        return r.endText;
    case Role::SaleTypeRole:
        return r.saleType;
    case Role::StatusRole:
        return r.status;
    case Role::AmountRole:
        return r.amount;
    case Role::DateRole:
        return r.date;
    case Role::CancelledRole:
        return r.cancelled;
    default:
        return {};
    }
}

QVariant CustomerEntryListModel::data(const QModelIndex &index, int role) const
{
    // Refuses a child index, an index of another model and a row past the end, so the lookup in
    // m_rows stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return customerEntryField(m_rows[index.row()], role);
}

QHash<int, QByteArray> CustomerEntryListModel::roleNames() const
{
    return customerEntryRoleNames();
}

QHash<int, QByteArray> customerEntryRoleNames()
{
    using Role = CustomerEntryListModel::Role;
    return { { Role::IdRole, "entryId" }, { Role::RouteRole, "route" },
        { Role::TitleRole, "title" }, { Role::SubtitleRole, "subtitle" },
        { Role::EndTextRole, "endText" }, { Role::SaleTypeRole, "saleType" },
        { Role::StatusRole, "status" }, { Role::AmountRole, "amount" }, { Role::DateRole, "date" },
        { Role::CancelledRole, "cancelled" } };
}

} // namespace kp
