#pragma once

// Small rules that several product screens share: the comparison form of names, one entry per
// category name, and the stock state of a product.

#include "database/rows/records.h"

#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// The comparison form of a name: trimmed, runs of white space made one blank, "İ" → "i",
/// "I" → "ı", then lower case. "  ŞEKER   Toz " and "şeker toz" compare equal.
QString normalizeSearchText(const QString &text);

/// One category per normalised name, in the order of each name's first appearance. The first
/// category of a name is kept unless a later one of that name is the selected one, which then
/// takes the first one's place.
QVector<db::Category> dedupeCategoriesByName(
    const QVector<db::Category> &categories, const std::optional<QString> &selectedId);

/// out: stock ≤ 0; low: 0 < stock ≤ min_stock_level; inStock otherwise.
enum class StockLevel { out, low, inStock };
StockLevel stockLevelOf(double stockQuantity, double minStockLevel);
inline StockLevel stockLevelOf(const db::Product &p)
{
    return stockLevelOf(p.stockQuantity, p.minStockLevel);
}

/// A quantity with its unit word as the stock screens write it: formatQuantity, one blank and
/// the translated unit ("2,5 kg", "36 adet").
QString formatQuantityWithUnit(const QString &unit, double quantity);

/// A number as a shop types it into a stock field: trimmed, a decimal comma read as the point
/// ("2,5" is 2.5); none when the text is not a finite number.
std::optional<double> readTypedNumber(const QString &text);

/// A quantity in the picker's stock line: no decimals when whole, else two with a point.
QString pickerQuantityText(double quantity);
/// The picker's stock line: "Stok yok", "Stok 3 adet (az)" or "Stok 12.50 kg".
QString pickerStockText(const db::Product &product);

/// Why a typed category name cannot be used ("En az 2 karakter girin"), or none.
std::optional<QString> categoryNameError(const QString &name);

} // namespace kp
