/*
 * Builds the card of a sale or an order from its database row, with all text written in advance so
 * the list only has to hand it out. Both builders take the amount formatter from the caller and
 * keep the raw amount, date and status beside the texts. Since the texts are fixed here, a change
 * of currency or language shows only after the rows are built again.
 */
#include "features/customers/customer_entry_rows.h"

#include "core/translation_service.h"

namespace kp {

namespace {

// Converts before formatting, because the day can differ: 22:30 UTC on 31 March reads 01.04 at
// UTC+3. An invalid date gives an empty text.
QString dayText(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

bool isCancelled(const QString &status)
{
    return status == QLatin1String("cancelled");
}

// Tolerates case and outer spaces, so " Card " counts as a card, while the status comparison in
// isCancelled is exact.
bool isCardPayment(const QString &method)
{
    return method.trimmed().toLower() == QLatin1String("card");
}

} // namespace

CustomerEntryRow saleEntry(const db::Sale &sale, const MoneyFormatter &formatAmount)
{
    const bool cancelled = isCancelled(sale.status);
    QString detail;
    // Cancellation is tested first, so a cancelled payment shows that instead of its method; the
    // title still carries its amount.
    if (cancelled)
        detail = translate(QStringLiteral("İptal edildi"));
    else if (sale.saleType == QLatin1String("payment"))
        detail = isCardPayment(sale.paymentMethod) ? translate(QStringLiteral("Kredi kartı"))
                                                   : translate(QStringLiteral("Nakit"));
    else
        detail = sale.saleNumber;
    return CustomerEntryRow { .id = sale.id,
        .route = QStringLiteral("/transactions/detail"),
        .title = formatAmount(sale.totalAmount),
        .subtitle = dayText(sale.saleDate) + QStringLiteral(" · ") + detail,
        .endText = QString(),
        .saleType = sale.saleType,
        .status = sale.status,
        .amount = sale.totalAmount,
        .date = sale.saleDate,
        .cancelled = cancelled };
}

CustomerEntryRow orderEntry(const db::Order &order, const MoneyFormatter &formatAmount)
{
    return CustomerEntryRow { .id = order.id,
        .route = QStringLiteral("/orders/detail"),
        .title = order.orderNumber,
        .subtitle
        = dayText(order.createdAt) + QStringLiteral(" · ") + orderStatusLabel(order.status),
        .endText = formatAmount(order.totalAmount),
        .saleType = QStringLiteral("order"),
        .status = order.status,
        .amount = order.totalAmount,
        .date = order.createdAt,
        .cancelled = isCancelled(order.status) };
}

QString orderStatusLabel(const QString &status)
{
    if (status == QLatin1String("ready"))
        return translate(QStringLiteral("Hazır"));
    if (status == QLatin1String("shipped"))
        return translate(QStringLiteral("Yolda"));
    if (status == QLatin1String("delivered"))
        return translate(QStringLiteral("Teslim edildi"));
    if (status == QLatin1String("cancelled"))
        return translate(QStringLiteral("İptal edildi"));
    // Reached by "draft" and by any status not matched exactly above, including an empty one.
    return translate(QStringLiteral("Taslak"));
}

} // namespace kp
