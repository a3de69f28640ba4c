/*
 * Presents orders as card rows for QML, making each text from the stored order when the view asks
 * for it. Orders and dealer names arrive through separate calls, in either order: setOrders()
 * resets the whole list, while setDealerNames() refreshes only the name role.
 */
#include "features/orders/order_card_list_model.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/orders/order_status.h"
#include "features/orders/order_texts.h"

namespace kp {

int OrderCardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant OrderCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const db::Order &o = m_orders.at(index.row());
    const OrderStatus status = parseOrderStatus(o.status);
    switch (role) {
    case IdRole:
        return o.id;
    case DealerNameRole:
        // The general word stands in for a customer id missing from the names, for example before
        // setDealerNames() is called.
        return m_names.value(o.customerId, translate(QStringLiteral("Bayi")));
    case NumberRole:
        return o.orderNumber;
    case StatusTextRole:
        return orderStatusChipLabel(status);
    case StatusIconRole:
        return orderStatusIcon(status);
    case StatusColorRole:
        return orderStatusColor(status);
    case DeliveryTextRole:
        // The date is optional; when present it is turned into a local day before the weekday is
        // formatted.
        return o.deliveryDate ? translate(QStringLiteral("Teslim: {0}"),
                   { formatWeekdayDayMonth(localDay(*o.deliveryDate)) })
                              : translate(QStringLiteral("Teslim günü belirsiz"));
    case TotalTextRole:
        return formatMoney(o.totalAmount);
    case StatusLineRole:
        return orderStatusLabel(status) + QStringLiteral(" · ") + formatMoney(o.totalAmount);
    default:
        return {};
    }
}

QHash<int, QByteArray> OrderCardListModel::roleNames() const
{
    return { { IdRole, "orderId" }, { DealerNameRole, "dealerName" }, { NumberRole, "number" },
        { StatusTextRole, "statusText" }, { StatusIconRole, "statusIcon" },
        { StatusColorRole, "statusColor" }, { DeliveryTextRole, "deliveryText" },
        { TotalTextRole, "totalText" }, { StatusLineRole, "statusLine" } };
}

void OrderCardListModel::setOrders(const QVector<db::Order> &orders)
{
    // The swap happens inside the reset, so views drop their old indexes before reading the new
    // rows.
    beginResetModel();
    m_orders = orders;
    endResetModel();
    emit countChanged();
}

void OrderCardListModel::setDealerNames(const QHash<QString, QString> &names)
{
    m_names = names;
    // An empty list has no first or last index to report; the stored names are used once orders
    // arrive.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), { DealerNameRole });
}

} // namespace kp
