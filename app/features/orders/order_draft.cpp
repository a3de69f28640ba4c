/*
 * Prices a delivery in one pass over the order's items. buildOrderDraft checks the discount, turns
 * it into one price ratio and fills the lines, the shortage text and the missing count; total,
 * deliveredMap and orderDeliveryNote then only read that draft. Nothing here touches the database,
 * and the draft keeps its own copies of the items it lists.
 */
#include "features/orders/order_draft.h"

#include "core/result.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

double OrderDraft::total() const
{
    double sum = 0;
    for (const OrderDraftLine &line : lines)
        sum += line.delivered * line.unitPrice;
    return sum;
}

QHash<QString, double> OrderDraft::deliveredMap() const
{
    QHash<QString, double> map;
    for (const OrderDraftLine &line : lines)
        map.insert(line.item.id, line.delivered);
    return map;
}

OrderDraft buildOrderDraft(const QVector<db::OrderItem> &items,
    const std::optional<QHash<QString, double>> &delivered, double discount)
{
    double gross = 0;
    for (const db::OrderItem &item : items)
        gross += item.quantity * item.unitPrice;
    if (!std::isfinite(gross) || !std::isfinite(discount) || discount < 0 || discount > gross) {
        throw ValidationFailure(translate(QStringLiteral("Sipariş indirimini kontrol edin")),
            QStringLiteral("invalid_discount"));
    }
    // A gross of 0 passes the check above only with a discount of 0, so 1.0 avoids 0/0. Example: 2
    // × 50 + 1 × 100 is 200 gross; a discount of 20 gives 0.9, so the unit prices become 45 and
    // 90.
    const double ratio = gross != 0 ? (gross - discount) / gross : 1.0;

    OrderDraft draft;
    QStringList shortage;
    for (const db::OrderItem &item : items) {
        const double ordered = item.quantity;
        double given = delivered ? delivered->value(item.id, 0.0) : ordered;
        if (given > ordered)
            given = ordered;
        // Written as a negation so that NaN counts as not given too; zero and negative quantities
        // also end here.
        if (!(given > 0)) {
            ++draft.missingCount;
            continue;
        }
        draft.lines.append({ item, given, item.unitPrice * ratio });
        if (given < ordered) {
            shortage << item.productName + QStringLiteral(": ") + formatDecimalComma(given)
                    + QLatin1Char('/') + formatDecimalComma(ordered);
        }
    }
    draft.shortage = shortage.join(QStringLiteral(", "));
    return draft;
}

QString orderDeliveryNote(const OrderDraft &draft, const QString &orderNumber)
{
    QString note = translate(QStringLiteral("Sipariş {0} tesliminden oluştu"), { orderNumber });
    if (!draft.isPartial())
        return note;
    note += QStringLiteral(" (eksik teslim");
    if (!draft.shortage.isEmpty())
        note += QStringLiteral(" — ") + draft.shortage;
    if (draft.missingCount > 0)
        note += translate(QStringLiteral(" — {0} kalem hiç verilmedi"), { draft.missingCount });
    return note + QLatin1Char(')');
}

QString formatDecimalComma(double quantity)
{
    if (std::isfinite(quantity) && quantity == std::trunc(quantity))
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace kp
