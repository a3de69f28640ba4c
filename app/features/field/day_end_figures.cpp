/*
 * Filters a day's sales and orders by viewer and adds them up, working only on the vectors passed
 * in. visibleSales comes first: its result feeds visibleDeliveredOrders, dayEndFigures and
 * memberCollections, and the two summing functions do no role check of their own.
 * aggregateOrderLines likewise counts whatever orders it is given.
 */
#include "features/field/day_end_figures.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/transaction_repository.h"

#include <QSet>

#include <algorithm>

namespace kp {

namespace {

// Only these two kinds bring money in; credit is summed separately and other kinds add nothing to
// the figures.
bool isCollection(const db::Sale &sale)
{
    return sale.saleType == u"cash" || sale.saleType == u"payment";
}

bool isCard(const db::Sale &sale)
{
    return TransactionRepository::isCardPayment(sale.paymentMethod);
}

} // namespace

QVector<db::Sale> visibleSales(
    const QVector<db::Sale> &sales, bool manager, const std::optional<QString> &viewer)
{
    if (manager)
        return sales;
    QVector<db::Sale> out;
    if (!viewer)
        return out;
    for (const db::Sale &sale : sales)
        if (sale.userId == *viewer)
            out << sale;
    return out;
}

QVector<OrderWithItems> visibleDeliveredOrders(
    const QVector<OrderWithItems> &delivered, bool manager, const QVector<db::Sale> &visibleSales)
{
    if (manager)
        return delivered;
    QSet<QString> saleIds;
    for (const db::Sale &sale : visibleSales)
        saleIds.insert(sale.id);
    QVector<OrderWithItems> out;
    // Orders are matched through their sale, so one without a sale id stays hidden from anyone but
    // a manager.
    for (const OrderWithItems &o : delivered)
        if (o.order.saleId && saleIds.contains(*o.order.saleId))
            out << o;
    return out;
}

QVector<OrderWithItems> visibleUndeliveredOrders(const QVector<OrderWithItems> &undelivered,
    bool manager, const std::optional<QString> &viewer,
    const QHash<QString, std::optional<QString>> &assignees)
{
    if (manager)
        return undelivered;
    QVector<OrderWithItems> out;
    if (!viewer)
        return out;
    for (const OrderWithItems &o : undelivered) {
        // value() gives an empty optional both for a customer missing from the map and for one
        // assigned to nobody, so both reach the creator check below.
        const std::optional<QString> assignee = assignees.value(o.order.customerId);
        if (assignee && !assignee->isEmpty()) {
            // An assignment outweighs authorship: an order A created for a dealer assigned to B is
            // shown to B and not to A.
            if (*assignee == *viewer)
                out << o;
        } else if (o.order.userId == *viewer) {
            out << o;
        }
    }
    return out;
}

DayEndFigures dayEndFigures(const QVector<db::Sale> &visible, const std::optional<QString> &viewer)
{
    DayEndFigures f;
    for (const db::Sale &sale : visible) {
        if (sale.saleType == u"credit") {
            f.creditWritten += sale.totalAmount;
            continue;
        }
        if (!isCollection(sale))
            continue;
        if (isCard(sale)) {
            f.card += sale.totalAmount;
            continue;
        }
        f.cash += sale.totalAmount;
        // This is a part of cash, not an addition to it. With the viewer's 300 cash and 100 card
        // and a colleague's 200 cash, cash is 500, card 100 and cashToHandOver 300.
        if (viewer && sale.userId == *viewer)
            f.cashToHandOver += sale.totalAmount;
    }
    return f;
}

QVector<MemberCollection> memberCollections(const QVector<db::Sale> &visible)
{
    QVector<MemberCollection> out;
    // Maps a user to a position in out; positions stay valid when the vector grows, whereas
    // pointers to its entries might not.
    QHash<QString, qsizetype> index;
    for (const db::Sale &sale : visible) {
        auto found = index.constFind(sale.userId);
        if (found == index.constEnd()) {
            found = index.insert(sale.userId, out.size());
            out << MemberCollection { sale.userId };
        }
        MemberCollection &m = out[*found];
        if (isCollection(sale))
            (isCard(sale) ? m.card : m.cash) += sale.totalAmount;
        else if (sale.saleType == u"credit")
            m.credit += sale.totalAmount;
    }
    // The stable sort leaves members with equal totals in the order of their first sale.
    std::stable_sort(
        out.begin(), out.end(), [](const MemberCollection &a, const MemberCollection &b) {
            return a.collected() > b.collected();
        });
    return out;
}

QVector<OrderLineTotal> aggregateOrderLines(const QVector<OrderWithItems> &orders)
{
    QVector<OrderLineTotal> out;
    QHash<QString, qsizetype> index;
    for (const OrderWithItems &o : orders)
        for (const db::OrderItem &item : o.items) {
            // Only the name is lower-cased: "Elma" and "ELMA" in "kg" share the key "elma|kg",
            // while "kg" and "KG" stay separate entries.
            const QString key = item.productName.toLower() + QLatin1Char('|') + item.unit;
            auto found = index.constFind(key);
            if (found == index.constEnd()) {
                found = index.insert(key, out.size());
                out << OrderLineTotal { item.productName, item.unit };
            }
            OrderLineTotal &line = out[*found];
            line.productName = item.productName;
            line.quantity += item.quantity;
            // Counts order lines, not orders: two lines of one product in a single order add 2.
            ++line.lineCount;
        }
    std::stable_sort(out.begin(), out.end(),
        [](const OrderLineTotal &a, const OrderLineTotal &b) { return a.quantity > b.quantity; });
    return out;
}

QString handoverButtonLabel(int teamSize, double amount, const QString &currency)
{
    const QString money = formatMoney(amount, currency);
    // The team size picks the wording and the amount picks the form, so zero or a negative amount
    // gives the label without a figure.
    if (teamSize > 1)
        return amount > 0 ? translate(QStringLiteral("Kasayı teslim et · {0}"), { money })
                          : translate(QStringLiteral("Kasa teslim kayıtları"));
    return amount > 0 ? translate(QStringLiteral("Kasayı kaydet · {0}"), { money })
                      : translate(QStringLiteral("Kasa kayıtları"));
}

} // namespace kp
