// The shared product rules: name normalisation, one category per name, the stock level and the
// small texts built from them.

#include "features/products/product_text.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Fills in the id and the name and leaves the other fields at their defaults. The names hold
// Turkish letters, so the bytes are read as UTF-8.
db::Category category(const char *id, const char *name)
{
    db::Category c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    return c;
}

QStringList ids(const QVector<db::Category> &categories)
{
    QStringList out;
    for (const db::Category &c : categories)
        out << c.id;
    return out;
}

} // namespace

TEST(ProductText, NormalisesNamesTheTurkishWay)
{
    // Both ends are trimmed, and a run of spaces or a tab becomes one space.
    EXPECT_EQ(normalizeSearchText(QStringLiteral("  Toz   Şeker\t 5 kg ")),
        QStringLiteral("toz şeker 5 kg"));
    EXPECT_EQ(normalizeSearchText(QStringLiteral("IRMAK İNCE")), QStringLiteral("ırmak ince"));
    EXPECT_EQ(normalizeSearchText(QStringLiteral("İÇECEK")),
        normalizeSearchText(QStringLiteral("içecek")));
    // These become "ılık" and "ilik", two different words that must not match each other.
    EXPECT_NE(
        normalizeSearchText(QStringLiteral("ILIK")), normalizeSearchText(QStringLiteral("ilik")));
}

TEST(ProductText, KeepsOneCategoryPerNameAndPrefersTheSelectedOne)
{
    const QVector<db::Category> categories { category("c1", "İçecek"), category("c2", "Temizlik"),
        category("c3", "içecek "), category("c4", "İÇECEK") };
    // c1, c3 and c4 share the normalised name "içecek". With nothing selected the first in the
    // list stays.
    EXPECT_EQ(ids(dedupeCategoriesByName(categories, std::nullopt)), (QStringList { "c1", "c2" }));
    // The selected c3 replaces c1 and also takes its place, so it comes before c2 although it
    // stood after it.
    EXPECT_EQ(ids(dedupeCategoriesByName(categories, QStringLiteral("c3"))),
        (QStringList { "c3", "c2" }));
    // A selected id that is not in the list falls back to the first of each name.
    EXPECT_EQ(ids(dedupeCategoriesByName(categories, QStringLiteral("gone"))),
        (QStringList { "c1", "c2" }));
}

TEST(ProductText, StockLevelAndPickerQuantities)
{
    // Zero is also not above the minimum of 0, so "out" has to win over "low".
    EXPECT_EQ(stockLevelOf(0, 0), StockLevel::out);
    EXPECT_EQ(stockLevelOf(-1, 5), StockLevel::out);
    EXPECT_EQ(stockLevelOf(3, 5), StockLevel::low);
    // The minimum itself still counts as low; 6 is the first stock above it.
    EXPECT_EQ(stockLevelOf(5, 5), StockLevel::low);
    EXPECT_EQ(stockLevelOf(6, 5), StockLevel::inStock);
    EXPECT_EQ(pickerQuantityText(12), QStringLiteral("12"));
    EXPECT_EQ(pickerQuantityText(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(pickerQuantityText(-3), QStringLiteral("-3"));
}

TEST(ProductText, ShortCategoryNamesAreRefused)
{
    // The length is taken after trimming: " a " has three characters but counts as one, while " Su
    // " counts as two and passes.
    EXPECT_EQ(categoryNameError(QStringLiteral(" a ")),
        std::optional<QString>(QStringLiteral("En az 2 karakter girin")));
    EXPECT_EQ(categoryNameError(QStringLiteral("")),
        std::optional<QString>(QStringLiteral("En az 2 karakter girin")));
    EXPECT_EQ(categoryNameError(QStringLiteral(" Su ")), std::nullopt);
}
