#include "features/products/product_text.h"

#include "database/sqlite_connection.h"

#include <QHash>

namespace kp {

QString normalizeSearchText(const QString &text)
{
    return db::turkishFold(text.simplified());
}

QVector<db::Category> dedupeCategoriesByName(
    const QVector<db::Category> &categories, const std::optional<QString> &selectedId)
{
    QVector<db::Category> kept;
    QHash<QString, qsizetype> positionOfName;
    for (const db::Category &category : categories) {
        const QString key = normalizeSearchText(category.name);
        const auto found = positionOfName.constFind(key);
        if (found == positionOfName.cend()) {
            positionOfName.insert(key, kept.size());
            kept.append(category);
        } else if (selectedId && category.id == *selectedId) {
            kept[*found] = category;
        }
    }
    return kept;
}

StockLevel stockLevelOf(double stockQuantity, double minStockLevel)
{
    if (stockQuantity <= 0)
        return StockLevel::out;
    if (stockQuantity <= minStockLevel)
        return StockLevel::low;
    return StockLevel::inStock;
}

} // namespace kp
