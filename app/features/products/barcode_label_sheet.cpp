/*
 * Lays out a PDF sheet of identical product labels, each with the name, a QR code, a linear
 * barcode where the text allows one, and the price if wanted. build encodes the symbols once,
 * turns their pictures into vector paths and keeps them in a LabelArt, which drawLabel then paints
 * into every cell of the grid. Layout is reckoned in points and multiplied by the painter's scale
 * k only when drawing. A barcode that cannot be drawn as a linear symbol does not stop the sheet.
 */
#include "features/products/barcode_label_sheet.h"

#include "core/log.h"
#include "core/number_format.h"
#include "ui/desktop_file_saver.h"
#include "ui/pdf_document.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <exception>

namespace kp {

namespace {

constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;
constexpr double kInnerSpace = 4;
constexpr double kQrSide = 50;
constexpr double kGap = 4;
/// The quiet zone a linear symbol keeps free on each side, in modules.
constexpr int kQuietModules = 9;
const QColor kBorder(0xE0, 0xE0, 0xE0);

// The margins are part of the page layout, so the grid in build divides only the area inside them.
QPageLayout labelPage()
{
    return QPageLayout(QPageSize(QSizeF(kA4Width, kA4Height), QPageSize::Point,
                           QStringLiteral("A4"), QPageSize::ExactMatch),
        QPageLayout::Portrait,
        QMarginsF(BarcodeLabelSheet::pageMargin, BarcodeLabelSheet::pageMargin,
            BarcodeLabelSheet::pageMargin, BarcodeLabelSheet::pageMargin),
        QPageLayout::Point);
}

ZXing::BarcodeFormat zxingFormat(BarcodeLabelSheet::Symbology symbology)
{
    return symbology == BarcodeLabelSheet::Symbology::ean13 ? ZXing::BarcodeFormat::EAN13
                                                            : ZXing::BarcodeFormat::Code128;
}

// One pixel stands for one module. A linear symbol needs a single row, a QR code all of its rows;
// the row index is held inside the matrix if more rows are asked for.
QImage imageOf(const ZXing::BitMatrix &matrix, int rows)
{
    QImage image(matrix.width(), rows, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, std::min(y, matrix.height() - 1)))
                image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

/// The black modules of a picture as one path of unit squares joined into runs, so a symbol is
/// drawn as sharp vector shapes at any print size.
QPainterPath modulePath(const QImage &image)
{
    QPainterPath path;
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width()) {
            if (qGray(image.pixel(x, y)) >= 128) {
                ++x;
                continue;
            }
            // A row of black, black, white, black gives two rectangles, one 2 wide at x 0 and one
            // 1 wide at x 3. Joined runs leave no hairlines between neighbouring modules of a row.
            const int start = x;
            while (x < image.width() && qGray(image.pixel(x, y)) < 128)
                ++x;
            path.addRect(QRectF(start, y, x - start, 1));
        }
    }
    return path;
}

/// Draws a symbol's modules into a rectangle of device units.
void drawModules(QPainter &p, const QPainterPath &modules, const QSize &grid, const QRectF &box)
{
    p.save();
    // Moving comes before scaling because the corner is in device units. After the scale one unit
    // is one module: a 25-module grid in a box 50 wide draws each module 2 wide.
    p.translate(box.topLeft());
    p.scale(box.width() / grid.width(), box.height() / grid.height());
    p.fillPath(modules, Qt::black);
    p.restore();
}

/// Everything that is the same on every label of the sheet.
struct LabelArt
{
    QString name;
    QString barcode;
    QString price;
    QPainterPath qr;
    QSize qrGrid;
    QPainterPath linear;
    QSize linearGrid;
};

// Works down the cell with y as the top of the next part. Font metrics come in device units and
// are divided by k to give points; positions are multiplied by k on the way to the painter.
void drawLabel(QPainter &p, qreal k, const LabelArt &art, const QRectF &cell, PdfDocument &doc)
{
    p.setPen(QPen(kBorder, 0.5 * k));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(cell.topLeft() * k, cell.size() * k));

    const QRectF inner = cell.adjusted(kInnerSpace, kInnerSpace, -kInnerSpace, -kInnerSpace);
    qreal y = inner.top();
    p.setPen(Qt::black);

    // The name: bold 8 pt, centred, cut after two lines.
    const QFont nameFont = doc.boldFont(8);
    p.setFont(nameFont);
    const qreal line = QFontMetricsF(nameFont, p.device()).lineSpacing() / k;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The height of 1000 points lets the whole wrapped name be measured before it is limited. With
    // lines of 10 points, a one-line name takes 10 and a four-line name 20.
    const QRectF measure(inner.left() * k, y * k, inner.width() * k, 1000 * k);
    const qreal nameHeight
        = std::min(p.boundingRect(measure, flags, art.name).height() / k, 2 * line);
    p.save();
    const QRectF nameBox(inner.left(), y, inner.width(), nameHeight);
    // The text is drawn into a taller box and the clip hides what lies below the second line. The
    // restore afterwards lifts the clip, or the symbols below would be cut away too.
    p.setClipRect(QRectF(nameBox.topLeft() * k, nameBox.size() * k));
    p.drawText(
        QRectF(nameBox.left() * k, y * k, nameBox.width() * k, 4 * line * k), flags, art.name);
    p.restore();
    y += nameHeight + kGap;

    // The QR code, with the linear symbol beside it when the product has a barcode.
    if (art.linear.isEmpty()) {
        drawModules(p, art.qr, art.qrGrid,
            QRectF((inner.center().x() - kQrSide / 2) * k, y * k, kQrSide * k, kQrSide * k));
    } else {
        const qreal linearRoom = inner.width() - kQrSide - kGap;
        // The quiet zones are counted in modules, so they share the room with the bars. With an
        // inner width of 167, 113 points remain beside the QR code; an EAN-13 symbol has 95
        // modules, plus 2 × 9 quiet ones makes 113, so a module is 1 point wide and the bars start
        // 9 points in.
        const qreal module = linearRoom / (art.linearGrid.width() + 2 * kQuietModules);
        const qreal linearWidth = module * art.linearGrid.width();
        const qreal left = inner.left() + (inner.width() - kQrSide - kGap - linearRoom) / 2;
        drawModules(p, art.qr, art.qrGrid, QRectF(left * k, y * k, kQrSide * k, kQrSide * k));
        const qreal linearLeft = left + kQrSide + kGap + module * kQuietModules;
        drawModules(p, art.linear, art.linearGrid,
            QRectF(linearLeft * k, (y + 4) * k, linearWidth * k, (kQrSide - 8) * k));
    }
    y += kQrSide + kGap;

    // The barcode is printed as text even when no linear symbol could be drawn for it, so it can
    // still be typed in.
    if (!art.barcode.isEmpty()) {
        const QFont codeFont = doc.regularFont(6);
        p.setFont(codeFont);
        const qreal h = QFontMetricsF(codeFont, p.device()).lineSpacing() / k;
        p.drawText(QRectF(inner.left() * k, y * k, inner.width() * k, h * k),
            Qt::AlignHCenter | Qt::AlignTop, art.barcode);
        y += h;
    }
    if (!art.price.isEmpty()) {
        const QFont priceFont = doc.boldFont(10);
        p.setFont(priceFont);
        const qreal h = QFontMetricsF(priceFont, p.device()).lineSpacing() / k;
        p.drawText(QRectF(inner.left() * k, y * k, inner.width() * k, h * k),
            Qt::AlignHCenter | Qt::AlignTop, art.price);
    }
}

} // namespace

// Falls back to the product id when the barcode is missing or empty, so the QR code still names
// the product.
QString BarcodeLabelSheet::payload(const db::Product &product)
{
    const QString code = product.barcode.value_or(QString());
    return QStringLiteral("PRODUCT:") + (code.isEmpty() ? product.id : code);
}

BarcodeLabelSheet::Symbology BarcodeLabelSheet::symbologyOf(const QString &barcode)
{
    if (barcode.isEmpty())
        return Symbology::none;
    bool digits = barcode.size() == 13;
    // isDigit also accepts digits of other scripts; the limit to ASCII keeps the subtraction of
    // '0' below valid.
    for (const QChar c : barcode)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (digits) {
        // The digits weigh 1 and 3 in turn, and the check digit fills the sum up to a multiple of
        // ten. For 4006381333931 the sum is 20 + 3 × 23 = 89, so the check digit must be 1, as it
        // is. The outer remainder turns 10 into 0. Thirteen digits that fail the test go on to
        // Code 128.
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (barcode[i].unicode() - '0') * (i % 2 ? 3 : 1);
        if ((10 - sum % 10) % 10 == barcode[12].unicode() - '0')
            return Symbology::ean13;
    }
    // One character outside printable ASCII, such as "ş", rules out the linear symbol.
    for (const QChar c : barcode)
        if (c.unicode() < 32 || c.unicode() > 126)
            return Symbology::none;
    return Symbology::code128;
}

// Rounds up, so one label more than a full page needs a second page. Zero or negative copies count
// as one.
int BarcodeLabelSheet::pageCount(int copies)
{
    return (std::clamp(copies, 1, maxCopies) + labelsPerPage - 1) / labelsPerPage;
}

// Clamps copies as pageCount does, so the pages add up to the same number; a page past the last
// one gets 0.
int BarcodeLabelSheet::labelsOnPage(int copies, int page)
{
    const int n = std::clamp(copies, 1, maxCopies);
    return std::clamp(n - labelsPerPage * page, 0, labelsPerPage);
}

// A null picture means no linear symbol, either because none fits the text or because the encoder
// threw. build then leaves the linear path empty, and drawLabel centres the QR code.
QImage BarcodeLabelSheet::symbolImage(Symbology symbology, const QString &text)
{
    if (symbology == Symbology::none)
        return {};
    try {
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(zxingFormat(symbology))
                                            .setMargin(0)
                                            .encode(text.toStdString(), 0, 1);
        return imageOf(matrix, 1);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Barkod çizilemedi: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

QImage BarcodeLabelSheet::qrImage(const QString &payload)
{
    try {
        // toStdString gives UTF-8 bytes, which is why the writer is told that encoding.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setEncoding(ZXing::CharacterSet::UTF8)
                                            .setEccLevel(0)
                                            .setMargin(0)
                                            .encode(payload.toStdString(), 0, 0);
        return imageOf(matrix, matrix.height());
    } catch (const std::exception &error) {
        logError(QStringLiteral("QR kodu çizilemedi: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

Result<QByteArray> BarcodeLabelSheet::build(const db::Product &product, bool showPrice, int copies)
{
    LabelArt art;
    art.name = product.name;
    art.barcode = product.barcode.value_or(QString());
    if (showPrice)
        art.price = formatMoney(product.salePrice, QStringLiteral("TRY"));
    const QImage qr = qrImage(payload(product));
    art.qr = modulePath(qr);
    art.qrGrid = qr.size();
    const QImage linear = symbolImage(symbologyOf(art.barcode), art.barcode);
    if (!linear.isNull()) {
        art.linear = modulePath(linear);
        art.linearGrid = linear.size();
    }

    PdfDocument doc(labelPage());
    const double cellWidth = doc.printableSize().width() / columns;
    const double cellHeight = cellWidth * cellAspect;
    const int pages = pageCount(copies);
    for (int page = 0; page < pages; ++page) {
        // Breaking before each later page, not after each page, avoids an empty sheet at the end.
        if (page > 0)
            doc.pageBreak();
        const int labels = labelsOnPage(copies, page);
        doc.paint([&](QPainter &p, qreal k) {
            for (int i = 0; i < labels; ++i) {
                // Labels fill a row from left to right before the next one starts: label number
                // "columns" is the first of the second row.
                const QRectF cell(
                    (i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight);
                drawLabel(p, k, art, cell, doc);
            }
        });
    }
    return doc.finish();
}

QString BarcodeLabelSheet::fileName(const db::Product &product)
{
    QString base = DesktopFileSaver::safeFileNamePart(product.name);
    // A name that leaves nothing usable still gives a proper file name, "urun_barcode.pdf".
    if (base.isEmpty())
        base = QStringLiteral("urun");
    return base + QStringLiteral("_barcode.pdf");
}

} // namespace kp
