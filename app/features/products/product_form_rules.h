#pragma once

// The checks and readings shared by the product add and edit forms and by quick entry. A price
// is read by one parser (readMoneyInput) for both the check and the save, so what the check
// accepts is exactly what is written: "1.250" is one thousand two hundred and fifty in both.

#include <QString>
#include <QStringList>

#include <optional>

namespace kp {

/// One choice of a drop-down: the stored value and the label shown.
struct FormChoice
{
    QString value;
    QString label;
};

/// The unit choices of the product forms, in the order shown; labels are not translated.
const QList<FormChoice> &productUnitChoices();
/// Whether the text is exactly one of the unit values.
bool isProductUnit(const QString &unit);
/// The VAT rates the edit form offers ("%0" … "%20").
const QList<FormChoice> &vatRateChoices();

/// The amount a price field holds, or none when blank or unreadable.
std::optional<double> readPriceInput(const QString &text);
/// A stored price as the form shows it: two decimals with the language's decimal mark, no
/// grouping (12.5 → "12,50").
QString priceFieldText(double amount);

/// Empty text: "Fiyat zorunludur"; unreadable (blanks too): "Geçerli bir fiyat girin";
/// negative: "Fiyat negatif olamaz"; else empty.
QString validatePrice(const QString &text);
/// validatePrice, then "Fiyat sıfırdan büyük olmalıdır" unless the amount is above 0.
QString validatePositivePrice(const QString &text);
/// A whole number of at least 1 ("12"), else "En az 1 tam sayı girin".
QString validateUnitsPerBox(const QString &text);
/// The whole number of units in a case; 1 when the text is not one.
qint64 readUnitsPerBox(const QString &text);
/// "Ürün adı zorunludur" for a blank name, else empty.
QString validateProductName(const QString &text);
/// A quantity field (stock, minimum stock): its amount, 0 when blank or unreadable.
double readStockInput(const QString &text);

/// Longest code that quick entry accepts: a label's barcode or a short QR text, never a
/// paragraph pasted or scanned by mistake.
inline constexpr int kMaxScannedCodeLength = 128;
/// Why quick entry refuses a trimmed code ("Her seferinde tek ürün barkodu okutun." for one
/// over 128 characters or one holding a line break or tab); empty when it may be looked up.
QString scannedCodeError(const QString &trimmedCode);

/// Whether the trimmed text is a code the catalogue knows the shape of: 8 to 14 digits.
bool isCatalogueBarcode(const QString &text);

} // namespace kp
