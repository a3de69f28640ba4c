/*
 * Turns an open order into a sale on the caller's connection and raises on refusal or failure. The
 * order is read and checked first, then a draft of the delivered quantities feeds the ledger
 * writer, and only after the sale exists is the order closed with its id. What was not handed over
 * becomes a new draft order, and van stock, partial collection and reminders follow. The steps
 * share one connection and must run inside one transaction, since a late refusal relies on
 * rollback to remove the sale already written.
 */
#include "features/orders/order_delivery.h"

#include "core/log.h"
#include "core/money.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_writer.h"
#include "features/orders/order_reminder_service.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_status.h"

#include "database/record_statements.h"

#include <cmath>

namespace kp {

const QStringList &deliveryRefusalCodes()
{
    static const QStringList codes { QStringLiteral("order_not_found"),
        QStringLiteral("order_deleted"), QStringLiteral("order_already_closed"),
        QStringLiteral("empty_order"), QStringLiteral("nothing_delivered") };
    return codes;
}

// For a delivery at millisecond 1741330800123 and an id starting "ab12", the number is
// "SIP-1741330800123-Kab12".
QString restOrderNumber(const QDateTime &deliveredAt, const QString &restId)
{
    return QStringLiteral("SIP-") + QString::number(deliveredAt.toMSecsSinceEpoch())
        + QStringLiteral("-K") + restId.left(4);
}

bool isRestOrderOf(const db::Order &candidate, const db::Order &delivered)
{
    // An order without a delivery time cannot have left a rest, and a rest belongs to the same
    // dealer under a different id.
    if (!delivered.deliveredAt || candidate.id == delivered.id
        || candidate.customerId != delivered.customerId)
        return false;
    // The ledger may keep the moment to the second only: the number's milliseconds start with
    // the seconds of the kept creation time.
    const QString seconds
        = QStringLiteral("SIP-") + QString::number(delivered.deliveredAt->toSecsSinceEpoch());
    // With second 1741330800 the prefix is 14 characters long; skipping three millisecond digits
    // puts "-K" at index 17. The marker tells a rest apart from an order whose number is the
    // creation time alone.
    return candidate.createdAt.toSecsSinceEpoch() == delivered.deliveredAt->toSecsSinceEpoch()
        && candidate.orderNumber.startsWith(seconds)
        && candidate.orderNumber.mid(seconds.size() + 3, 2) == u"-K";
}

namespace {

AppFailure alreadyClosed(OrderStatus status)
{
    return AppFailure(translate(QStringLiteral("{0} sipariş tekrar teslim edilemez"),
                          { orderStatusLabel(status) }),
        QStringLiteral("order_already_closed"));
}

// The finite check refuses NaN and infinity, and the 1e-9 slack absorbs floating-point noise when
// the dealer pays the whole total. A cash or card sale must carry zero here: with a total of 100,
// collecting 40 passes on credit and is refused otherwise.
void requireAcceptablePartial(double amount, double total, bool isCredit)
{
    const bool ok = std::isfinite(amount) && amount >= 0 && amount <= total + 1e-9
        && (isCredit || !(amount > 0));
    if (!ok) {
        throw ValidationFailure(translate(QStringLiteral("Kısmi tahsilat teslim tutarını aşamaz")));
    }
}

} // namespace

OrderDelivery::OrderDelivery(db::SqliteConnection &connection, Clock &clock, IdSource &ids,
    OrderVanStock *vanStock, std::optional<QString> signedInUserId)
    : m_c(connection)
    , m_clock(clock)
    , m_ids(ids)
    , m_vanStock(vanStock)
    , m_signedInUserId(std::move(signedInUserId))
{ }

OrderDelivery::Delivered OrderDelivery::deliver(const DeliveryRequest &request)
{
    const std::optional<OrderWithItems> loaded
        = OrderRepository::readOrderWithItems(m_c, request.orderId);
    if (!loaded) {
        throw AppFailure(
            translate(QStringLiteral("Sipariş bulunamadı")), QStringLiteral("order_not_found"));
    }
    const db::Order &order = loaded->order;
    // A deleted order is gone from every list; delivering it would write a sale nobody sees
    // an order for.
    if (order.deletedAt) {
        throw AppFailure(translate(QStringLiteral("Silinmiş sipariş teslim edilemez")),
            QStringLiteral("order_deleted"));
    }
    // The acting user signs the sale and payment and selects the van day; the rest order below
    // keeps the original order's user.
    const QString user = request.userId.value_or(order.userId);
    const OrderStatus status = parseOrderStatus(order.status);
    if (!isOpenOrderStatus(status))
        throw alreadyClosed(status);
    if (loaded->items.isEmpty()) {
        throw ValidationFailure(translate(QStringLiteral("Boş sipariş teslim edilemez")),
            QStringLiteral("empty_order"));
    }
    const OrderDraft draft
        = buildOrderDraft(loaded->items, request.deliveredQuantities, order.discountAmount);
    if (draft.isEmpty()) {
        throw ValidationFailure(
            translate(QStringLiteral("Hiçbir ürün teslim edilmedi. Sipariş açık bırakıldı.")),
            QStringLiteral("nothing_delivered"));
    }
    // The ceiling is the total of the goods actually delivered, not that of the whole order, so a
    // short delivery lowers it.
    requireAcceptablePartial(request.partialAmount, draft.total(), request.isCredit);

    QVector<SaleLineInput> lines;
    for (const OrderDraftLine &line : draft.lines) {
        lines.append({ line.item.productId, line.item.productName, line.delivered, line.unitPrice,
            line.item.unit });
    }
    const QString note = orderDeliveryNote(draft, order.orderNumber);
    // The goods leave from one place: the deliverer's open van day when there is one (the van
    // was loaded from the shop already), else the shop's own stock, one movement per line.
    const bool fromVan = m_vanStock && m_vanStock->hasOpenVanDay(m_c, order.businessId, user);

    LedgerWriter writer(m_c, m_clock, m_ids, m_signedInUserId);
    QString saleId;
    if (request.isCredit) {
        CreditSaleInput sale;
        sale.businessId = order.businessId;
        sale.customerId = order.customerId;
        sale.lines = lines;
        sale.userId = user;
        // Shop stock is tracked only when no van day is open; otherwise the same goods would leave
        // both the shop and the van.
        sale.trackStock = !fromVan;
        sale.note = note;
        saleId = writer.writeCreditSale(sale).saleId;
    } else {
        CashSaleInput sale;
        sale.businessId = order.businessId;
        sale.customerId = order.customerId;
        sale.lines = lines;
        sale.paymentMethod = request.paymentMethod;
        sale.userId = user;
        sale.trackStock = !fromVan;
        sale.note = note;
        saleId = writer.writeCashSale(sale).saleId;
    }

    // One moment serves as the delivery time, the rest order's creation time and part of its
    // number. isRestOrderOf compares these, so separate clock readings could break the match.
    const QDateTime now = m_clock.now();
    // Only an order still open becomes delivered, open as the status rule reads it (a stored
    // word it does not know is a draft): a second delivery that read the order before this one
    // committed finds nothing to change and rolls its sale back.
    const int changed = db::updateRecords(m_c,
        db::OrdersCompanion { .status = orderStatusText(OrderStatus::delivered),
            .saleId = saleId,
            .deliveredAt = now,
            .version = order.version + 1,
            .needsSync = true,
            .updatedAt = now },
        QStringLiteral("\"id\" = ? AND \"deleted_at\" IS NULL AND \"status\" NOT IN (?, ?)"),
        { order.id, orderStatusText(OrderStatus::delivered),
            orderStatusText(OrderStatus::cancelled) });
    // Zero changed rows means the order was closed or deleted since it was read. Throwing here is
    // what makes the caller roll back the sale written above.
    if (changed != 1)
        throw alreadyClosed(OrderStatus::delivered);

    std::optional<QString> restOrderId;
    if (draft.isPartial())
        restOrderId = writeRestOrder(*loaded, draft, order.userId, now);

    // The van loses only the delivered quantities, as the rest order still owes the others.
    if (fromVan)
        m_vanStock->deductForSale(m_c, order.businessId, *loaded, draft.deliveredMap(), user);

    // A positive amount can only reach this point on a credit sale, because
    // requireAcceptablePartial refused it for the others. It is written as a payment of its own,
    // so the sale keeps its full total.
    if (request.partialAmount > 0) {
        PaymentInput payment;
        payment.businessId = order.businessId;
        payment.customerId = order.customerId;
        payment.note = translate(
            QStringLiteral("Sipariş {0} tesliminde alınan kısmi tahsilat"), { order.orderNumber });
        payment.paymentMethod = request.paymentMethod;
        payment.userId = user;
        payment.amount = request.partialAmount;
        writer.writePayment(payment);
    }
    const QList<qint64> closed = OrderReminderService::closeOpenReminders(m_c, order.id, now);
    logLine(QStringLiteral("✅ Sipariş teslim edildi: ") + order.id + QStringLiteral(" → satış ")
        + saleId);
    return { saleId, restOrderId, closed };
}

QString OrderDelivery::writeRestOrder(
    const OrderWithItems &owi, const OrderDraft &draft, const QString &userId, const QDateTime &now)
{
    const db::Order &order = owi.order;
    const QHash<QString, double> given = draft.deliveredMap();
    // Both sums use the order's own prices before discount, so their ratio is the undelivered
    // share of the goods' value.
    double gross = 0;
    double restGross = 0;
    QVector<OrderLineInput> rest;
    for (const db::OrderItem &item : owi.items) {
        gross += item.quantity * item.unitPrice;
        // An item missing from the map counts as not delivered, so its full quantity moves to the
        // rest. The 1e-9 threshold keeps rounding residue from becoming a line.
        const double left = item.quantity - given.value(item.id, 0.0);
        if (left > 1e-9) {
            rest.append({ item.productId, item.productName, left, item.unitPrice, item.unit });
            restGross += left * item.unitPrice;
        }
    }
    // The discount is split by value. With items worth 150, a rest worth 20 and a discount of 15,
    // the rest carries 15 × 20 / 150 = 2 and totals 18. A gross of zero gives no discount and
    // avoids dividing by zero.
    const double restDiscount
        = gross > 0 ? roundToKurus(order.discountAmount * restGross / gross) : 0.0;
    const QString restId = m_ids.newId();
    // A number of its own: the creation time alone may equal the delivered order's number.
    const QString number = restOrderNumber(now, restId);
    db::insertRecord(m_c,
        db::OrdersCompanion::insert(restId, userId, order.businessId, order.customerId, number,
            { .status = orderStatusText(OrderStatus::draft),
                .deliveryDate = order.deliveryDate,
                .discountAmount = restDiscount,
                .totalAmount = roundToKurus(restGross - restDiscount),
                .notes = translate(
                    QStringLiteral("Sipariş {0} teslim edilirken kalan"), { order.orderNumber }),
                .needsSync = true,
                .createdAt = now,
                .updatedAt = now }));
    OrderRepository::writeItems(m_c, m_ids, userId, order.businessId, restId, rest, now);
    return restId;
}

} // namespace kp
