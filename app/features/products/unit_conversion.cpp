/*
 * Converts a quantity by trying the rules in a fixed order: equal units, case units, dozens, then
 * the mass and volume tables. The first rule that fits decides, and when none does a
 * UnitFormatError is thrown. isUnitConvertible runs the same conversion, so the check and the
 * booking cannot disagree.
 */
#include "features/products/unit_conversion.h"

#include "core/translation_service.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace kp {

// Stored as UTF-8, which message() decodes again, so Turkish letters survive the trip through
// what().
UnitFormatError::UnitFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString normalizeUnit(const QString &unit)
{
    // A capital dotted İ is the plain i of Turkish ("DÜZİNE", "ŞİŞE"); Unicode lower case would
    // leave a combining dot behind it. The dotless I stays an i, so "KOLI" is still "koli".
    QString text = unit.trimmed();
    text.replace(QChar(0x0130), QLatin1Char('i'));
    return text.toLower();
}

bool isCaseUnit(const QString &normalizedUnit)
{
    static const QStringList units
        = { QStringLiteral("koli"), QStringLiteral("kutu"), QStringLiteral("paket"),
              QStringLiteral("box"), QStringLiteral("pk"), QStringLiteral("kt") };
    return units.contains(normalizedUnit);
}

bool isDozenUnit(const QString &normalizedUnit)
{
    static const QStringList units
        = { QStringLiteral("düzine"), QStringLiteral("duzine"), QStringLiteral("dozen") };
    return units.contains(normalizedUnit);
}

namespace {

// Factors to the table's base unit (grams, millilitres). No factor links mass with volume.
const QHash<QString, double> &massTable()
{
    static const QHash<QString, double> table = { { QStringLiteral("kg"), 1000 },
        { QStringLiteral("g"), 1 }, { QStringLiteral("gr"), 1 } };
    return table;
}

const QHash<QString, double> &volumeTable()
{
    static const QHash<QString, double> table
        = { { QStringLiteral("lt"), 1000 }, { QStringLiteral("l"), 1000 },
              { QStringLiteral("litre"), 1000 }, { QStringLiteral("ml"), 1 } };
    return table;
}

// Goes through the base unit: 500 gr to kg is 500 * 1 / 1000 = 0.5. None when either unit is not
// in this table, so the caller can try the next one.
std::optional<double> scaleWithin(
    const QHash<QString, double> &table, const QString &from, const QString &to, double quantity)
{
    if (!table.contains(from) || !table.contains(to))
        return std::nullopt;
    return quantity * table.value(from) / table.value(to);
}

} // namespace

double convertUnitQuantity(
    const QString &productUnit, const QString &lineUnit, qint64 unitsPerBox, double quantity)
{
    if (!std::isfinite(quantity))
        throw UnitFormatError(translate(QStringLiteral("Geçersiz miktar")));
    const QString from = normalizeUnit(lineUnit);
    const QString to = normalizeUnit(productUnit);
    // Must come before the case rule: a product counted in "koli" takes 3 "koli" as 3, not as 3
    // cases of pieces. It also lets a unit unknown to the tables pass when both sides name it.
    if (from == to)
        return quantity;
    if (isCaseUnit(from)) {
        // With 12 units per box, 3 "koli" become 36. The product's own unit is not consulted, and
        // a size of 1 or less throws.
        if (unitsPerBox > 1)
            return quantity * double(unitsPerBox);
        throw UnitFormatError(translate(QStringLiteral("Ürünün koli içi miktarını tanımlayın")));
    }
    // 2 "düzine" become 24 "adet". For any other product unit a dozen falls through to the error
    // at the end.
    if (isDozenUnit(from) && to == QLatin1String("adet"))
        return quantity * 12;
    for (const auto *table : { &massTable(), &volumeTable() }) {
        if (const std::optional<double> scaled = scaleWithin(*table, from, to, quantity))
            return *scaled;
    }
    // Names the units as the caller wrote them, not in their normalised form.
    throw UnitFormatError(translate(
        QStringLiteral("{0} birimi {1} birimine çevrilemiyor"), { lineUnit, productUnit }));
}

bool isUnitConvertible(const QString &productUnit, qint64 unitsPerBox, const QString &candidate)
{
    try {
        convertUnitQuantity(productUnit, candidate, unitsPerBox, 1);
        return true;
    } catch (const UnitFormatError &) {
        return false;
    }
}

} // namespace kp
