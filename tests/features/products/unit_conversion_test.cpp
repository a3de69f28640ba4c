/*
 * Checks how a quantity given in a line's unit becomes a quantity in the product's unit. One table
 * lists conversions with their results, a second lists inputs that must be refused with an exact
 * message, and the last test asks the yes-or-no question about similar pairs. Rows name the
 * product's unit first and the line's unit second, so the conversion runs from the second column
 * to the first.
 */
#include "features/products/unit_conversion.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kp;

namespace {

struct Conversion
{
    const char *productUnit;
    const char *lineUnit;
    qint64 unitsPerBox;
    double quantity;
    double expected;
};

struct Refusal
{
    const char *productUnit;
    const char *lineUnit;
    qint64 unitsPerBox;
    double quantity;
    const char *message;
};

// Turns the outcome into one comparable string. When nothing is thrown it returns a marker that
// equals none of the expected messages, so a conversion that should have been refused fails the
// comparison. Exceptions of other types pass through.
QString refusalOf(const Refusal &r)
{
    try {
        convertUnitQuantity(QString::fromUtf8(r.productUnit), QString::fromUtf8(r.lineUnit),
            r.unitsPerBox, r.quantity);
    } catch (const UnitFormatError &e) {
        return e.message();
    }
    return QStringLiteral("<converted>");
}

} // namespace

TEST(UnitConversion, ConvertsIntoTheProductUnit)
{
    // Boxes multiply by unitsPerBox: 3 KOLI of 12 give 36 adet. A dozen does not use the box size,
    // so 1.5 düzine with a size of 1 gives 18. Case and outer spaces do not matter, and a negative
    // quantity keeps its sign.
    const Conversion cases[] = {
        { "gr", "kg", 1, 2, 2000 },
        { "lt", "ml", 1, 500, 0.5 },
        { "adet", "KOLI", 12, 3, 36 },
        { "adet", "düzine", 1, 1.5, 18 },
        { "adet", "DÜZİNE", 1, 1, 12 },
        { "adet", "dozen", 1, 2, 24 },
        { "gr", "g", 1, 250, 250 },
        { "kg", " Kg ", 1, 7, 7 },
        { "koli", "koli", 1, 4, 4 },
        { "koli", "kutu", 6, 1, 6 },
        { "kg", "koli", 10, 2, 20 },
        { "g", "kg", 1, -2, -2000 },
        { "adet", "pk", 5, 2, 10 },
        { "adet", "kt", 5, 2, 10 },
        { "adet", "box", 5, 2, 10 },
        { "kg", "gr", 1, 500, 0.5 },
        { "litre", "l", 1, 3, 3 },
    };
    for (const Conversion &c : cases) {
        SCOPED_TRACE(std::string(c.lineUnit) + " -> " + c.productUnit);
        EXPECT_DOUBLE_EQ(convertUnitQuantity(QString::fromUtf8(c.productUnit),
                             QString::fromUtf8(c.lineUnit), c.unitsPerBox, c.quantity),
            c.expected);
    }
}

TEST(UnitConversion, RefusesWithTheTranslatedMessage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A quantity that is not finite is refused even when both units are the same. Box sizes of 1,
    // 0 and -3 count as not defined. Going from pieces to boxes is refused even with a size of 12.
    // The last row shows that the message quotes the units as given, spaces and case included.
    const Refusal cases[] = {
        { "adet", "adet", 1, nan, "Geçersiz miktar" },
        { "kg", "gr", 1, inf, "Geçersiz miktar" },
        { "adet", "koli", 1, 1, "Ürünün koli içi miktarını tanımlayın" },
        { "adet", "pk", 0, 1, "Ürünün koli içi miktarını tanımlayın" },
        { "adet", "kutu", -3, 1, "Ürünün koli içi miktarını tanımlayın" },
        { "lt", "kg", 1, 1, "kg birimi lt birimine çevrilemiyor" },
        { "kg", "adet", 1, 1, "adet birimi kg birimine çevrilemiyor" },
        { "kg", "dozen", 1, 1, "dozen birimi kg birimine çevrilemiyor" },
        { "cm", "mt", 1, 1, "mt birimi cm birimine çevrilemiyor" },
        { "koli", "adet", 12, 1, "adet birimi koli birimine çevrilemiyor" },
        { "düzine", "adet", 1, 1, "adet birimi düzine birimine çevrilemiyor" },
        { " KG", "Lt ", 1, 1, "Lt  birimi  KG birimine çevrilemiyor" },
    };
    for (const Refusal &r : cases) {
        SCOPED_TRACE(std::string(r.lineUnit) + " -> " + r.productUnit);
        EXPECT_EQ(refusalOf(r), QString::fromUtf8(r.message));
    }
}

TEST(UnitConversion, ConvertibleUnitsFollowTheSameRule)
{
    // A box size of 1 counts as undefined here too, while 24 makes the same pair convertible.
    EXPECT_FALSE(isUnitConvertible(QStringLiteral("adet"), 1, QStringLiteral("koli")));
    EXPECT_TRUE(isUnitConvertible(QStringLiteral("adet"), 24, QStringLiteral("koli")));
    EXPECT_TRUE(isUnitConvertible(QStringLiteral("kg"), 1, QStringLiteral("gr")));
    EXPECT_FALSE(isUnitConvertible(QStringLiteral("kg"), 1, QStringLiteral("lt")));
    EXPECT_TRUE(isUnitConvertible(QStringLiteral("adet"), 1, QStringLiteral("düzine")));
}
