/*
 * Holds the text and stock rules the product screens share. Names are compared in a folded form,
 * stock is classed once and then worded, and typed numbers are read with either decimal sign. The
 * functions keep no state.
 */
#include "features/products/product_text.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "database/sqlite_connection.h"

#include <QHash>

#include <cmath>

namespace kp {

QString normalizeSearchText(const QString &text)
{
    return db::turkishFold(text.simplified());
}

QVector<db::Category> dedupeCategoriesByName(
    const QVector<db::Category> &categories, const std::optional<QString> &selectedId)
{
    QVector<db::Category> kept;
    // Maps each folded name to its index in kept, so a later duplicate finds its entry without a
    // search.
    QHash<QString, qsizetype> positionOfName;
    for (const db::Category &category : categories) {
        const QString key = normalizeSearchText(category.name);
        const auto found = positionOfName.constFind(key);
        if (found == positionOfName.cend()) {
            positionOfName.insert(key, kept.size());
            kept.append(category);
        } else if (selectedId && category.id == *selectedId) {
            // Overwriting in place keeps the order: with A1, B, A2 and A2 selected, the result is
            // A2, B.
            kept[*found] = category;
        }
    }
    return kept;
}

StockLevel stockLevelOf(double stockQuantity, double minStockLevel)
{
    // Tested first, so zero or negative stock is out even when the minimum is also 0. With a
    // minimum of 5, stock 5 is low and 5.5 is inStock.
    if (stockQuantity <= 0)
        return StockLevel::out;
    if (stockQuantity <= minStockLevel)
        return StockLevel::low;
    return StockLevel::inStock;
}

QString formatQuantityWithUnit(const QString &unit, double quantity)
{
    return formatQuantity(quantity) + QLatin1Char(' ') + translate(unit);
}

std::optional<double> readTypedNumber(const QString &text)
{
    bool ok = false;
    // Each comma becomes a point, so "1.234,5" turns into "1.234.5" and is refused, while "1.234"
    // reads as a little over one.
    const double value
        = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString pickerQuantityText(double quantity)
{
    return formatQuantity(quantity);
}

QString pickerStockText(const db::Product &product)
{
    const QString quantity = pickerQuantityText(product.stockQuantity);
    switch (stockLevelOf(product)) {
    case StockLevel::out:
        return translate(QStringLiteral("Stok yok"));
    case StockLevel::low:
        return translate(QStringLiteral("Stok {0} {1} (az)"), { quantity, product.unit });
    case StockLevel::inStock:
        break;
    }
    return translate(QStringLiteral("Stok {0} {1}"), { quantity, product.unit });
}

std::optional<QString> categoryNameError(const QString &name)
{
    // Blanks at the ends do not count, so " a " is too short.
    if (name.trimmed().size() < 2)
        return translate(QStringLiteral("En az 2 karakter girin"));
    return std::nullopt;
}

} // namespace kp
