#include "features/products/stock_history_rows.h"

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
StockHistoryRow commonRow(const db::StockMovement &m)
{
    StockHistoryRow row;
    row.incoming = isIncoming(m);
    row.dateText = m.movementDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString note = m.notes.value_or(QString());
    if (!note.trimmed().isEmpty())
        row.notesText = translate(note);
    const QString reference = m.referenceId.value_or(QString());
    if (m.referenceType.value_or(QString()) == QLatin1String("invoice") && !reference.isEmpty())
        row.invoiceText = translate(QStringLiteral("Fatura: {0}"), { reference });
    return row;
}

} // namespace

StockHistoryRow businessHistoryRow(const StockHistoryItem &item)
{
    const db::StockMovement &m = item.movement;
    StockHistoryRow row = commonRow(m);
    row.title = item.product ? item.product->name : translate(QStringLiteral("Bilinmeyen Ürün"));
    row.quantityText = signOf(m) + QString::number(qint64(std::llround(m.convertedQuantity)));
    row.unitText = translate(m.unit);
    if (m.unitPrice)
        row.priceText
            = QString(fixedDecimals(*m.unitPrice, 2)).replace(QLatin1Char('.'), decimalSeparator())
            + QStringLiteral(" ₺");
    return row;
}

StockHistoryRow productHistoryRow(const db::StockMovement &m)
{
    StockHistoryRow row = commonRow(m);
    row.title = signOf(m) + formatQuantityWithUnit(m.unit, m.convertedQuantity);
    if (m.unitPrice)
        row.unitPriceText
            = translate(QStringLiteral("Birim fiyat: {0}"), { formatMoney(*m.unitPrice) });
    return row;
}

} // namespace kp
