#pragma once

// The one conversion of a quantity into a product's counting unit. A credit sale, an order or a
// spoken entry may name another unit than the one the product keeps its stock in ("koli" of a
// product counted in "adet", "gr" of a product counted in "kg"); before such a line moves stock
// or is compared with stock, its quantity goes through convertUnitQuantity. Pure functions.

#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace kp {

/// A quantity or unit that cannot be turned into the product's unit. Its message has already
/// been translated; callers tell this kind apart from every other error by its type.
class UnitFormatError : public std::runtime_error
{
public:
    explicit UnitFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

/// The comparison form of a unit word: trimmed, lower case ("İ" as "i").
QString normalizeUnit(const QString &unit);
/// "koli", "kutu", "paket", "box", "pk", "kt" (normalised): one case of units_per_box units.
bool isCaseUnit(const QString &normalizedUnit);
/// "düzine", "duzine", "dozen" (normalised): twelve pieces.
bool isDozenUnit(const QString &normalizedUnit);

/// The quantity given in lineUnit, expressed in productUnit. Equal units pass unchanged; a case
/// unit multiplies by the case size (only a size above 1 counts as defined); a dozen gives 12
/// "adet"; mass (kg, g, gr) and volume (lt, l, litre, ml) scale within their own table. Keeps
/// the sign of the quantity. Throws UnitFormatError with "Geçersiz miktar", "Ürünün koli içi
/// miktarını tanımlayın" or "{0} birimi {1} birimine çevrilemiyor"; never a partial value.
double convertUnitQuantity(
    const QString &productUnit, const QString &lineUnit, qint64 unitsPerBox, double quantity);

/// Whether a line in the candidate unit may be booked on the product at all (the conversion of
/// 1 succeeds).
bool isUnitConvertible(const QString &productUnit, qint64 unitsPerBox, const QString &candidate);

} // namespace kp
