#pragma once

// The day end's sums, shared by its state holder and its tests: who may see which sale and
// order, what the till should hold, what each member collected, what the viewer hands over and
// which goods of the undelivered orders should still be in the van. They read nothing and keep
// no state.
//
//   DayEndFigures f = dayEndFigures(visibleSales(sales, manager, viewer), viewer);
//   QVector<OrderLineTotal> goods = aggregateOrderLines(undelivered);

#include "database/rows/records.h"
#include "features/orders/order_draft.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// One product of the undelivered orders: the quantities of every line with the same name
/// (case aside) and unit added up.
struct OrderLineTotal
{
    QString productName;
    QString unit;
    double quantity = 0;
    int lineCount = 0;
    bool operator==(const OrderLineTotal &) const = default;
};

/// What one member collected and wrote on credit over the visible sales.
struct MemberCollection
{
    QString userId;
    double cash = 0;
    double card = 0;
    double credit = 0;
    double collected() const { return cash + card; }
    bool operator==(const MemberCollection &) const = default;
};

/// The till and credit figures of the visible sales.
struct DayEndFigures
{
    /// Cash and payment sales not paid by card (any method but "card" is cash).
    double cash = 0;
    double card = 0;
    /// The viewer's own cash and payment sales not paid by card: the cash to hand over.
    double cashToHandOver = 0;
    double creditWritten = 0;
    double tillTotal() const { return cash + card; }
    bool operator==(const DayEndFigures &) const = default;
};

/// A manager sees every sale; anyone else only their own, and nothing without a viewer.
QVector<db::Sale> visibleSales(
    const QVector<db::Sale> &sales, bool manager, const std::optional<QString> &viewer);
/// A manager sees every delivered order; anyone else those whose sale is a visible one.
QVector<OrderWithItems> visibleDeliveredOrders(
    const QVector<OrderWithItems> &delivered, bool manager, const QVector<db::Sale> &visibleSales);
/// A manager sees every undelivered order; anyone else (with a viewer) the orders of dealers
/// assigned to them, and the orders they created of dealers assigned to nobody or not among
/// the active customers (`assignees`: customer id → assigned user, none for nobody).
QVector<OrderWithItems> visibleUndeliveredOrders(const QVector<OrderWithItems> &undelivered,
    bool manager, const std::optional<QString> &viewer,
    const QHash<QString, std::optional<QString>> &assignees);

DayEndFigures dayEndFigures(const QVector<db::Sale> &visible, const std::optional<QString> &viewer);
/// One entry per user of a visible sale (also for sale kinds that add nothing), the largest
/// cash + card first.
QVector<MemberCollection> memberCollections(const QVector<db::Sale> &visible);
/// The lines of the orders grouped by lower-cased name and unit, the largest quantity first;
/// an entry keeps the name as the last line added wrote it.
QVector<OrderLineTotal> aggregateOrderLines(const QVector<OrderWithItems> &orders);
/// "Kasayı teslim et · {0}" / "Kasa teslim kayıtları" for a team of more than one member,
/// "Kasayı kaydet · {0}" / "Kasa kayıtları" otherwise; the amount text only above 0.
QString handoverButtonLabel(int teamSize, double amount, const QString &currency);

} // namespace kp
