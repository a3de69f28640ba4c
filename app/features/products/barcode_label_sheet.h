#pragma once

// Shelf labels for one product as a printable A4 sheet: 24 identical labels a page (4 columns,
// 6 rows), each with the product's name, a QR code that names the product, its barcode drawn
// as a scannable symbol (EAN-13 for a valid 13-digit code, Code 128 for any other code of
// printable ASCII) with the digits under it and, when asked, its sale price in lira. The QR
// code carries "PRODUCT:" and the barcode, or the product's id when it has none, so a scanner
// finds the product either way.
//
//   const Result<QByteArray> pdf = BarcodeLabelSheet::build(product, true, 25); // 2 pages

#include "core/result.h"
#include "database/rows/records.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kp {

class BarcodeLabelSheet
{
public:
    static constexpr int columns = 4;
    static constexpr int rows = 6;
    static constexpr int labelsPerPage = columns * rows;
    static constexpr int maxCopies = 100;
    /// The page's own margin on every side, in points.
    static constexpr double pageMargin = 10;
    /// A label's height as a share of its width.
    static constexpr double cellAspect = 0.8;

    /// The linear symbol a barcode is drawn as.
    enum class Symbology { none, ean13, code128 };

    /// "PRODUCT:" followed by the barcode, or by the id when the product has no barcode.
    static QString payload(const db::Product &product);
    /// EAN-13 for 13 digits with a right check digit, Code 128 for other printable ASCII,
    /// none for an empty code or one that neither symbol can carry.
    static Symbology symbologyOf(const QString &barcode);
    /// Pages for this many copies: copies / 24 rounded up.
    static int pageCount(int copies);
    /// Labels on page `page` (from 0): 24 on every page but the last, which holds the rest.
    static int labelsOnPage(int copies, int page);
    /// The symbol's modules as a black-on-white picture, one pixel per module, without a quiet
    /// zone; a null image when the text cannot be encoded.
    static QImage symbolImage(Symbology symbology, const QString &text);
    static QImage qrImage(const QString &payload);

    /// The label sheet; copies are kept between 1 and 100. Failures of the document service
    /// ("pdf_font_missing", "pdf_write_failed").
    static Result<QByteArray> build(const db::Product &product, bool showPrice, int copies);
    /// The file name the sheet is saved under: the product's name and "_barcode.pdf".
    static QString fileName(const db::Product &product);
};

} // namespace kp
