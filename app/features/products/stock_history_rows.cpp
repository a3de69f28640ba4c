#include "features/products/stock_history_rows.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

#include <cmath>

namespace kp {

namespace {

bool isIncoming(const db::StockMovement &m)
{
    return m.movementType == QLatin1String("IN");
}

QString signOf(const db::StockMovement &m)
{
    return isIncoming(m) ? QStringLiteral("+") : QStringLiteral("-");
}

/// The date, direction and optional lines both lists share.
/// The amount and its unit: converted into the product's unit when the product is known.
std::pair<double, QString> amountOf(
    const db::StockMovement &m, const std::optional<QString> &productUnit)
{
    if (productUnit)
        return { m.convertedQuantity, *productUnit };
    return { m.quantity, m.unit };
}

/// The price of one unit of the written amount: a case's price becomes a piece's price when
/// the amount is written in pieces.
std::optional<double> unitPriceOf(
    const db::StockMovement &m, const std::optional<QString> &productUnit)
{
    if (!m.unitPrice || !productUnit || !(m.convertedQuantity > 0))
        return m.unitPrice;
    return roundToKurus(*m.unitPrice * m.quantity / m.convertedQuantity);
}

StockHistoryRow commonRow(const db::StockMovement &m, const QString &receiptSource)
{
    StockHistoryRow row;
    row.incoming = isIncoming(m);
    row.dateText = m.movementDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString note = m.notes.value_or(QString());
    if (!note.trimmed().isEmpty())
        row.notesText = translate(note);
    // A goods receipt is named by whom it came from; its id means nothing to a shop owner.
    const QString reference = m.referenceId.value_or(QString());
    if (m.referenceType.value_or(QString()) == QLatin1String("invoice") && !reference.isEmpty())
        row.invoiceText = receiptSource.isEmpty()
            ? translate(QStringLiteral("Mal girişi faturası"))
            : translate(QStringLiteral("Fatura: {0}"), { receiptSource });
    return row;
}

} // namespace

StockHistoryRow businessHistoryRow(const StockHistoryItem &item)
{
    const db::StockMovement &m = item.movement;
    StockHistoryRow row = commonRow(m, item.receiptSource);
    row.title = item.product ? item.product->name : translate(QStringLiteral("Bilinmeyen Ürün"));
    const std::optional<QString> productUnit
        = item.product ? std::optional<QString>(item.product->unit) : std::nullopt;
    const auto [amount, unit] = amountOf(m, productUnit);
    row.quantityText = signOf(m) + formatQuantity(amount);
    row.unitText = translate(unit);
    if (const std::optional<double> price = unitPriceOf(m, productUnit))
        row.priceText = formatMoney(*price);
    return row;
}

StockHistoryRow productHistoryRow(const db::StockMovement &m,
    const std::optional<QString> &productUnit, const QString &receiptSource)
{
    StockHistoryRow row = commonRow(m, receiptSource);
    const auto [amount, unit] = amountOf(m, productUnit);
    row.title = signOf(m) + formatQuantityWithUnit(unit, amount);
    if (const std::optional<double> price = unitPriceOf(m, productUnit))
        row.unitPriceText = translate(QStringLiteral("Birim fiyat: {0}"), { formatMoney(*price) });
    return row;
}

} // namespace kp
