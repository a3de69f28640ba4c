#include "features/customers/customer_entry_list_model.h"

namespace kp {

QVariant CustomerEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CustomerEntryRow &r = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return r.id;
    case RouteRole:
        return r.route;
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case EndTextRole:
        return r.endText;
    case SaleTypeRole:
        return r.saleType;
    case StatusRole:
        return r.status;
    case AmountRole:
        return r.amount;
    case DateRole:
        return r.date;
    case CancelledRole:
        return r.cancelled;
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomerEntryListModel::roleNames() const
{
    return { { IdRole, "entryId" }, { RouteRole, "route" }, { TitleRole, "title" },
        { SubtitleRole, "subtitle" }, { EndTextRole, "endText" }, { SaleTypeRole, "saleType" },
        { StatusRole, "status" }, { AmountRole, "amount" }, { DateRole, "date" },
        { CancelledRole, "cancelled" } };
}

} // namespace kp
