#pragma once

// The five statuses of a dealer order and the rule that moves an order between them. Delivery
// is not a move of this rule: it has its own flow (OrderRepository::deliverOrder), which is
// the only way into "delivered".
//
//   if (!canMoveTo(parseOrderStatus(row.status), OrderStatus::shipped)) refuse();

#include <QColor>
#include <QList>
#include <QString>

namespace kp {

/// Stored in `orders.status` as the member's name; the declaration order is the order of the
/// status filter chips and of every list of all statuses.
enum class OrderStatus { draft, ready, shipped, delivered, cancelled };

/// Every status, in declaration order.
const QList<OrderStatus> &allOrderStatuses();
/// The statuses of an order that still waits for delivery: draft, ready, shipped.
const QList<OrderStatus> &openOrderStatuses();

/// The stored text of a status ("draft" … "cancelled").
QString orderStatusText(OrderStatus status);
/// The first status whose stored text equals the text exactly; any other text is draft.
OrderStatus parseOrderStatus(const QString &text);
/// "OrderStatus." followed by the member's name.
QString orderStatusDebugText(OrderStatus status);

/// Neither delivered nor cancelled.
bool isOpenOrderStatus(OrderStatus status);
/// The statuses an order may move to from `from` by a status change, in the order the detail
/// screen offers them.
QList<OrderStatus> allowedNextStatuses(OrderStatus from);
/// True when `to` is among the allowed next statuses of `from`.
bool canMoveTo(OrderStatus from, OrderStatus to);

/// The translated display label, written to stand before "sipariş" ("Teslim edilmiş sipariş").
QString orderStatusLabel(OrderStatus status);
/// The translated shorter label of the status chip and the filter chips.
QString orderStatusChipLabel(OrderStatus status);
/// The icon name of the status (one of the app's icon set).
QString orderStatusIcon(OrderStatus status);
/// The colour that tells the status on cards, chips and the detail header, in the look in use:
/// a text colour of the theme, readable on the page, a surface and the chip's own wash.
QColor orderStatusColor(OrderStatus status);

} // namespace kp
