#pragma once

#include <QString>

namespace kp {

/// One entry of a category list: a category of the business, or one of the entries a list adds
/// around them ("Tümü" before the chips, "Kategorisiz" and "Yeni kategori ekle" around the
/// selector's categories).
struct CategoryChoice
{
    enum class Kind {
        category, ///< a category of the business
        all, ///< "Tümü": no category filter
        none, ///< "Kategorisiz": the product has no category
        add, ///< "Yeni kategori ekle": ask for a name and create the category
    };

    Kind kind = Kind::category;
    QString categoryId; ///< the category's id; empty for the added entries
    QString name; ///< the shown text, translated for the added entries
    bool selected = false; ///< the entry stands for the current selection

    bool operator==(const CategoryChoice &) const = default;
};

} // namespace kp
