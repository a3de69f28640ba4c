#pragma once

// One printable document written with Qt's own PDF writer: a column of lines laid out from the
// top of the page in points (1/72 inch), tables that continue on further pages with their header
// row repeated, and the closing "made with" line. The fonts are the bundled Roboto faces, which
// carry "₺" and every Turkish letter, embedded in the file; they are registered once at the
// program's start (registerFonts), so a document may be made on a worker thread while the
// window draws.
//
//   PdfDocument doc(PdfDocument::a5());
//   doc.text(name, doc.boldFont(18));
//   doc.table({ "Ürün", "Tutar" }, rows, { Qt::AlignLeft, Qt::AlignRight });
//   const Result<QByteArray> bytes = doc.finish();

#include "core/result.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;

namespace kp {

/// The document information dictionary's entries; empty ones are left out (the producer is
/// always Qt's).
struct PdfDocumentInfo
{
    QString title {};
    QString author {};
    QString creator {};
};

class PdfDocument
{
public:
    /// A5 portrait with 2 cm (56.69 pt) margins on every side.
    static QPageLayout a5();
    /// A4 portrait with 2 cm margins on every side.
    static QPageLayout a4();

    /// Adds the bundled faces to the application's font database, once per process. The
    /// program does it at its start, on the GUI thread, before any window exists: adding a
    /// font drops the font engines a window's text is drawn with, while the window's render
    /// thread may be drawing with them. Documents never add fonts themselves; they look the
    /// faces up, on whichever thread they are made.
    static void registerFonts();

    /// Starts the first page. A document made before registerFonts() fails at finish().
    explicit PdfDocument(const QPageLayout &layout, const PdfDocumentInfo &info = {});
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    /// The bundled regular and bold faces at a size in points.
    QFont regularFont(qreal points = 10) const;
    QFont boldFont(qreal points = 10) const;

    /// One line (wrapped when longer than the page is wide) in the given alignment.
    void text(const QString &line, const QFont &font, Qt::Alignment align = Qt::AlignLeft,
        const QColor &color = Qt::black);
    /// Empty space, in points; at a page's end the next line starts the next page.
    void space(qreal points);
    /// A thin horizontal rule across the page.
    void divider();
    /// A rule of the given thickness and colour across the page, right at the current line.
    void rule(qreal thickness, const QColor &color);
    /// One line with `left` at the left edge and `right` at the right edge.
    void textPair(const QString &left, const QString &right, const QFont &font);
    /// A full-width table with a 1 pt black grid, 5 pt of space inside every cell and the header
    /// row in bold on a light grey band; rows that do not fit continue on a new page, which
    /// starts with the header row again. alignments[i] aligns column i (left when missing).
    void table(const QStringList &headers, const QVector<QStringList> &rows,
        const QVector<Qt::Alignment> &alignments);
    /// The grey closing line "Kalvoren Plus ile hazırlandı · …", centred at the bottom of the
    /// last page, one link to the product's page.
    void signature();
    /// Draws the closing line at the foot of every page instead (this page and every later
    /// one, with 10 pt of room kept above it), for documents that a page may travel without
    /// the others; over it, when given, one line with `left` at the left edge and `right` at
    /// the right edge (signature lines). Call it before the content.
    void signatureOnEveryPage(const QString &left = {}, const QString &right = {});

    /// Ends the current page; what follows starts at the top of the next one.
    void pageBreak() { newPage(); }
    /// The width and height of a page's printable area, in points.
    QSizeF printableSize() const { return { pageWidth(), pageBottom() }; }
    /// Lets `draw` paint freely on the current page (label sheets, grids): the painter's origin
    /// is the printable area's top-left corner and `pointToDevice` device units make one point,
    /// so fonts from regularFont()/boldFont() keep their size. The painter's state is restored
    /// afterwards.
    void paint(const std::function<void(QPainter &painter, qreal pointToDevice)> &draw);

    /// A page frame of the document's own, in place of the closing line: `header(page)` runs
    /// at the top of every page after the first, before anything else lands there, and places
    /// its content with block(); `footer(painter, k, area, page)` draws inside the `room`
    /// points kept free at the foot of every page (area in device units, k device units per
    /// point). Call it before the content.
    using PageHeader = std::function<void(int page)>;
    using PageFooter = std::function<void(QPainter &, qreal k, const QRectF &area, int page)>;
    void setPageFrame(PageHeader header, qreal room, PageFooter footer);

    /// Places a block `height` points tall across the printable width: a new page first when it
    /// does not fit on this one (unless the page is still empty). `draw` paints it with the
    /// origin at the block's top-left corner, k device units per point and the width in points.
    /// Answers the number of the page it landed on.
    using BlockPainter = std::function<void(QPainter &, qreal k, qreal width)>;
    int block(qreal height, const BlockPainter &draw);
    /// Font metrics at the document's resolution; divide by pointToDevice() for points.
    QFontMetricsF metrics(const QFont &font) const;
    qreal pointToDevice() const { return scale(); }
    /// The height in points of the text wrapped into `width` points.
    qreal textHeight(const QString &text, const QFont &font, qreal width) const;

    /// The pages written so far (1 at the start).
    int pageCount() const { return m_pages; }
    /// Ends the document and answers its bytes. Failure "pdf_font_missing" when the bundled
    /// fonts could not be loaded, "pdf_write_failed" when the writer failed.
    Result<QByteArray> finish();

    /// The visible address and the link of the closing line.
    static QString signatureText();
    static QString signatureLink();

private:
    qreal pageWidth() const;
    qreal pageBottom() const;
    /// Starts a new page when `height` more points do not fit on this one.
    bool ensureRoom(qreal height);
    void newPage();
    QVector<qreal> columnWidths(const QStringList &headers, const QVector<QStringList> &rows,
        const QFont &headerFont, const QFont &bodyFont) const;
    qreal rowHeight(const QStringList &cells, const QVector<qreal> &widths, const QFont &font);
    void drawRow(const QStringList &cells, const QVector<qreal> &widths,
        const QVector<Qt::Alignment> &alignments, const QFont &font, bool header);
    /// Device units per point.
    qreal scale() const;
    /// Draws the closing line with its bottom at `bottom` points from the printable area's
    /// top; answers its height.
    qreal drawSignature(qreal bottom);
    /// The foot of a page: the footer line and the closing line.
    void drawFooter();
    /// The closing line's height in points.
    qreal signatureHeight();

    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QString m_regularFamily;
    QString m_boldFamily;
    qreal m_y = 0;
    int m_pages = 1;
    bool m_finished = false;
    /// Points kept free at each page's foot for the closing line on every page.
    qreal m_footerRoom = 0;
    QString m_footerLeft;
    QString m_footerRight;
    PageHeader m_pageHeader;
    PageFooter m_pageFooter;
    QString m_author;
};

} // namespace kp
