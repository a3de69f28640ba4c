#pragma once

// What crosses between the order repository and the order screens, and what a delivery of
// given quantities is worth: the delivered lines at their discounted prices, the shortage text
// and the number of items not given at all. The discount is spread over the lines by scaling
// every unit price with one ratio, so a short delivery carries the delivered goods' share of
// the discount.
//
//   OrderDraft draft = buildOrderDraft(order.items, delivered, order.order.discountAmount);
//   QString note = orderDeliveryNote(draft, order.order.orderNumber);

#include "database/rows/records.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// One line as the order form hands it to createOrder and updateOrder.
struct OrderLineInput
{
    std::optional<QString> productId {};
    QString productName {};
    double quantity = 0;
    double unitPrice = 0;
    QString unit = QStringLiteral("adet");
    bool operator==(const OrderLineInput &) const = default;
};

/// An order and its live items (deleted_at empty), oldest created first.
struct OrderWithItems
{
    db::Order order;
    QVector<db::OrderItem> items;
};

/// The number of orders in a list and the sum of their total_amount.
struct OrderSummary
{
    int count = 0;
    double total = 0;
    bool operator==(const OrderSummary &) const = default;
};

/// One delivered line: above 0 and at most the ordered quantity, at the discounted price.
struct OrderDraftLine
{
    db::OrderItem item;
    double delivered = 0;
    double unitPrice = 0;
};

struct OrderDraft
{
    QVector<OrderDraftLine> lines;
    /// "Çay: 3/5, Şeker: 1,50/2" for the lines given short; empty when none is.
    QString shortage;
    /// Items of which nothing is delivered.
    int missingCount = 0;

    bool isEmpty() const { return lines.isEmpty(); }
    bool isPartial() const { return !shortage.isEmpty() || missingCount > 0; }
    /// The sum of delivered quantity × discounted unit price.
    double total() const;
    /// Item id → delivered quantity for the items that have a line.
    QHash<QString, double> deliveredMap() const;
};

/// The delivery of the items: none delivers every item as ordered; a map names each item's
/// quantity (no entry is 0, more than ordered is the ordered quantity). Raises
/// ValidationFailure "Sipariş indirimini kontrol edin" (code "invalid_discount") when the
/// discount is negative, above the gross or not finite, or the gross is not finite.
OrderDraft buildOrderDraft(const QVector<db::OrderItem> &items,
    const std::optional<QHash<QString, double>> &delivered, double discount);

/// The note of the sale a delivery writes, naming the order and what was given short.
QString orderDeliveryNote(const OrderDraft &draft, const QString &orderNumber);

/// A whole number as its digits, any other value with two decimals and "," (2,50), whatever
/// the language.
QString formatDecimalComma(double quantity);

} // namespace kp
