/*
 * Lays out a PDF from top to bottom in memory. Positions and sizes are kept in points and
 * multiplied by scale() when painted; m_y is the cursor, measured from the top of the printable
 * area. Flowing content asks ensureRoom() for its height, paints at m_y and moves it down. A page
 * break draws the footer of the page being left, then the header of the new one. Fonts must be
 * registered before a document is constructed, and a footer set up before content is drawn;
 * finish() closes the last page and hands out the bytes.
 */
#include "ui/pdf_document.h"

#include "core/translation_service.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrlQuery>

namespace kp {

namespace {

constexpr int kDpi = 1200;
constexpr qreal kMargin = 56.69; // 2 cm
constexpr qreal kCellPadding = 5;
constexpr qreal kGrid = 1;
const QColor kHeaderBand(0xE0, 0xE0, 0xE0);
const QColor kSignatureGrey(0x9E, 0x9E, 0x9E);
const QString kMakerHost = QStringLiteral("kalvoren.com.tr");

/// The families of the bundled faces, set once by PdfDocument::registerFonts(); empty until
/// then. Read by documents on any thread.
struct BundledFamilies
{
    QString regular;
    QString bold;
};

QMutex &familiesMutex()
{
    static QMutex mutex;
    return mutex;
}

// The returned reference is to shared state, so callers hold familiesMutex() for as long as they
// use it.
BundledFamilies &bundledFamilies()
{
    static BundledFamilies families;
    return families;
}

QString addBundledFace(const QString &face)
{
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral(":/Kalvoren/assets/fonts/Roboto-%1.ttf").arg(face));
    // A face that cannot be loaded has a negative id and ends as an empty family name, which
    // registerFonts() takes as not yet registered.
    const QStringList loaded = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return loaded.value(0);
}

QPageLayout portrait(QPageSize::PageSizeId size)
{
    return QPageLayout(QPageSize(size), QPageLayout::Portrait,
        QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point);
}

/// A PDF text string: UTF-16BE with its byte-order mark, in hex, so any letter survives.
QByteArray pdfTextString(const QString &text)
{
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar ch : text) {
        // High byte first: the letter A adds 0041, so the whole string is FEFF0041 between angle
        // brackets. A character beyond 16 bits is two QChars and is written as its surrogate pair.
        utf16.append(char(ch.unicode() >> 8));
        utf16.append(char(ch.unicode() & 0xFF));
    }
    return "<" + utf16.toHex().toUpper() + ">";
}

/// The bytes with an author in the information dictionary. Qt 6.4's writer has no author
/// entry, so the dictionary is written once more as an incremental update (the PDF's own way
/// of changing a finished file): the same object with the author added, a cross-reference
/// section for it and a trailer pointing back at the writer's. Bytes whose trailer cannot be
/// read come back as they are.
QByteArray withAuthor(const QByteArray &pdf, const QString &author)
{
    // Searched from the end, so the trailer found is the one in force; startxref must come after
    // it for the slice between them to be the trailer dictionary.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt)
        return pdf;
    const QByteArray trailer = pdf.mid(trailerAt, startAt - trailerAt);
    const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    const QRegularExpression infoRe(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const QString trailerText = QString::fromLatin1(trailer);
    const auto size = sizeRe.match(trailerText);
    const auto root = rootRe.match(trailerText);
    const auto info = infoRe.match(trailerText);
    // The number on the line after startxref (a word of 9 letters) is the offset of the writer's
    // own cross-reference table. It becomes /Prev, through which a reader still finds all the
    // objects that are not rewritten here.
    bool ok = false;
    const qlonglong previous
        = pdf.mid(startAt + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!size.hasMatch() || !root.hasMatch() || !info.hasMatch() || !ok)
        return pdf;
    const QByteArray object = info.captured(1).toLatin1();
    // The leading newline makes the match start at the object number: without it, looking for
    // object 5 could stop at "15 0 obj".
    const qsizetype objectAt = pdf.indexOf("\n" + object + " 0 obj");
    const qsizetype dictEnd = objectAt < 0 ? -1 : pdf.indexOf("endobj", objectAt);
    // The last closing mark before endobj ends the dictionary. The slice from openAt to closeAt
    // keeps the opening mark and the old entries but not that closing mark, so the author can be
    // added before a new one.
    const qsizetype closeAt = dictEnd < 0 ? -1 : pdf.lastIndexOf(">>", dictEnd);
    const qsizetype openAt = objectAt < 0 ? -1 : pdf.indexOf("<<", objectAt);
    if (openAt < 0 || closeAt < openAt)
        return pdf;
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out.append('\n');
    // Offsets are taken from the output's size just before each part is appended. Anything
    // inserted earlier in the bytes afterwards would make both this offset and xrefAt wrong.
    const qsizetype newObjectAt = out.size();
    out += object + " 0 obj\n" + pdf.mid(openAt, closeAt - openAt) + "/Author "
        + pdfTextString(author) + "\n>>\nendobj\n";
    const qsizetype xrefAt = out.size();
    // The section lists one object. Its entry must be exactly 20 bytes: ten digits of offset,
    // padded with zeros, then the generation, the letter n, a space and the newline; so the space
    // before the newline has to stay.
    out += "xref\n" + object + " 1\n" + QByteArray::number(newObjectAt).rightJustified(10, '0')
        + " 00000 n \n";
    // The object number is reused, so /Size stays as it was, and /Root and /Info point to the same
    // objects as before.
    out += "trailer\n<< /Size " + size.captured(1).toLatin1() + " /Root "
        + root.captured(1).toLatin1() + " /Info " + object + " 0 R /Prev "
        + QByteArray::number(previous) + " >>\nstartxref\n" + QByteArray::number(xrefAt)
        + "\n%%EOF\n";
    return out;
}

} // namespace

QPageLayout PdfDocument::a5()
{
    return portrait(QPageSize::A5);
}

QPageLayout PdfDocument::a4()
{
    return portrait(QPageSize::A4);
}

// Each face is tried only while its name is empty, so calling this again is cheap and retries only
// a face that failed. A document copies the names in its constructor: one built earlier keeps
// empty names and its finish() fails.
void PdfDocument::registerFonts()
{
    QMutexLocker lock(&familiesMutex());
    BundledFamilies &families = bundledFamilies();
    if (families.regular.isEmpty())
        families.regular = addBundledFace(QStringLiteral("Regular"));
    if (families.bold.isEmpty())
        families.bold = addBundledFace(QStringLiteral("Bold"));
}

PdfDocument::PdfDocument(const QPageLayout &layout, const PdfDocumentInfo &info)
    : m_buffer(&m_bytes)
{
    {
        QMutexLocker lock(&familiesMutex());
        m_regularFamily = bundledFamilies().regular;
        m_boldFamily = bundledFamilies().bold;
    }
    // The order matters: the buffer must be open before the writer uses it, and resolution, layout
    // and title are set before the painter begins, because beginning starts the first page.
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(kDpi);
    m_writer->setPageLayout(layout);
    // The writer takes title and creator when painting begins; the author it has no entry
    // for is added by finish().
    m_writer->setTitle(info.title);
    m_writer->setCreator(info.creator);
    m_author = info.author;
    m_painter = std::make_unique<QPainter>(m_writer.get());
}

// Ends the painting of a document dropped without finish(); after finish() the painter is no
// longer active and nothing happens.
PdfDocument::~PdfDocument()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Device units per point: 1200 / 72, about 16.67, so a 10-point gap is about 167 units. Painter
// coordinates and font metrics are in device units, and m_y and all heights are in points.
qreal PdfDocument::scale() const
{
    return kDpi / 72.0;
}

qreal PdfDocument::pageWidth() const
{
    return m_writer->pageLayout().paintRect(QPageLayout::Point).width();
}

// The lowest point content may reach. Room kept for a footer is taken off here, so ensureRoom()
// breaks the page before content runs into it.
qreal PdfDocument::pageBottom() const
{
    return m_writer->pageLayout().paintRect(QPageLayout::Point).height() - m_footerRoom;
}

QFont PdfDocument::regularFont(qreal points) const
{
    QFont font(m_regularFamily.isEmpty() ? QStringLiteral("Roboto") : m_regularFamily);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

QFont PdfDocument::boldFont(qreal points) const
{
    QFont font(m_boldFamily.isEmpty() ? QStringLiteral("Roboto") : m_boldFamily);
    font.setPointSizeF(points);
    font.setWeight(QFont::Bold);
    return font;
}

void PdfDocument::newPage()
{
    // The footer goes first, while the painter still draws on the old page and m_pages still holds
    // that page's number.
    if (m_footerRoom > 0)
        drawFooter();
    m_writer->newPage();
    ++m_pages;
    // The cursor is reset before the header runs, so a header that draws with the flowing methods
    // starts at the top and leaves m_y below itself for the content.
    m_y = 0;
    if (m_pageHeader)
        m_pageHeader(m_pages);
}

// The header runs from newPage(), so the page already open does not get it. The footer is drawn
// only when room, in points, is above zero. The room replaces whatever signatureOnEveryPage() had
// set.
void PdfDocument::setPageFrame(PageHeader header, qreal room, PageFooter footer)
{
    m_pageHeader = std::move(header);
    m_pageFooter = std::move(footer);
    m_footerRoom = room;
}

// Keeps a drawing of known height on one page. The painter's origin is moved to the cursor, so
// draw works from its own top-left corner, given the scale and the width in points. The answer is
// the number of the page the block landed on, which may be a new one.
int PdfDocument::block(qreal height, const BlockPainter &draw)
{
    ensureRoom(height);
    const qreal k = scale();
    m_painter->save();
    m_painter->translate(0, m_y * k);
    draw(*m_painter, k, pageWidth());
    m_painter->restore();
    m_y += height;
    return m_pages;
}

// Measured against the writer, so the values come in its 1200-dpi units and not the screen's;
// divide by scale() for points.
QFontMetricsF PdfDocument::metrics(const QFont &font) const
{
    return QFontMetricsF(font, m_writer.get());
}

qreal PdfDocument::textHeight(const QString &text, const QFont &font, qreal width) const
{
    const qreal k = scale();
    return metrics(font)
               .boundingRect(QRectF(0, 0, width * k, 1e7), Qt::AlignLeft | Qt::TextWordWrap, text)
               .height()
        / k;
}

// Draws at absolute page coordinates: no room is asked for and the cursor does not move. The
// painter's state is restored afterwards, so pens and fonts set by draw do not leak into later
// content.
void PdfDocument::paint(const std::function<void(QPainter &, qreal)> &draw)
{
    m_painter->save();
    draw(*m_painter, scale());
    m_painter->restore();
}

// Breaks the page when the height does not fit and tells whether it did, so table() knows to
// repeat its header. At the top of a page it never breaks: a piece taller than a page would only
// leave a blank page behind.
bool PdfDocument::ensureRoom(qreal height)
{
    if (m_y + height <= pageBottom() || m_y == 0)
        return false;
    newPage();
    return true;
}

void PdfDocument::text(
    const QString &line, const QFont &font, Qt::Alignment align, const QColor &color)
{
    // The font is set before measuring because the painter's boundingRect() uses its current font.
    // Measuring and drawing share the same flags and width, so the lines wrap alike in both.
    m_painter->setFont(font);
    const qreal k = scale();
    const QRectF box(0, 0, pageWidth() * k, pageBottom() * k);
    const int flags = int(align) | Qt::AlignTop | Qt::TextWordWrap;
    const qreal height = m_painter->boundingRect(box, flags, line).height() / k;
    ensureRoom(height);
    m_painter->setPen(color);
    m_painter->drawText(QRectF(0, m_y * k, pageWidth() * k, height * k), flags, line);
    m_y += height;
}

// Moves the cursor without a page break, even past the bottom; the next call that asks for room
// then starts the new page.
void PdfDocument::space(qreal points)
{
    m_y += points;
}

void PdfDocument::rule(qreal thickness, const QColor &color)
{
    ensureRoom(thickness);
    const qreal k = scale();
    m_painter->fillRect(QRectF(0, m_y * k, pageWidth() * k, thickness * k), color);
    m_y += thickness;
}

// Both texts share one box a single line high, and neither wraps.
void PdfDocument::textPair(const QString &left, const QString &right, const QFont &font)
{
    m_painter->setFont(font);
    const qreal k = scale();
    const qreal height = QFontMetricsF(font, m_writer.get()).height() / k;
    ensureRoom(height);
    const QRectF line(0, m_y * k, pageWidth() * k, height * k);
    m_painter->setPen(Qt::black);
    m_painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, left);
    m_painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, right);
    m_y += height;
}

// Takes 9 points in all, 4 above the line and 5 below; the line's own thickness is not added to
// the cursor.
void PdfDocument::divider()
{
    space(4);
    ensureRoom(1);
    const qreal k = scale();
    m_painter->setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.75 * k));
    m_painter->drawLine(QPointF(0, m_y * k), QPointF(pageWidth() * k, m_y * k));
    space(5);
}

// The tallest wrapped cell plus padding above and below, and never less than one line, so a row of
// empty cells keeps its height. A column 100 points wide wraps its text at 90, the same inner
// width drawRow() uses. It leaves the painter set to this font.
qreal PdfDocument::rowHeight(
    const QStringList &cells, const QVector<qreal> &widths, const QFont &font)
{
    m_painter->setFont(font);
    const qreal k = scale();
    qreal tallest = QFontMetricsF(font, m_writer.get()).height() / k;
    for (int i = 0; i < std::min(int(cells.size()), int(widths.size())); ++i) {
        const QRectF box(0, 0, (widths[i] - 2 * kCellPadding) * k, pageBottom() * k);
        tallest = std::max(tallest,
            m_painter->boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, cells[i]).height() / k);
    }
    return tallest + 2 * kCellPadding;
}

// Does not check for room: the caller does that first with rowHeight(), as table() does. Cells
// beyond the number of widths are not drawn.
void PdfDocument::drawRow(const QStringList &cells, const QVector<qreal> &widths,
    const QVector<Qt::Alignment> &alignments, const QFont &font, bool header)
{
    const qreal k = scale();
    const qreal height = rowHeight(cells, widths, font);
    qreal x = 0;
    for (int i = 0; i < std::min(int(cells.size()), int(widths.size())); ++i) {
        const QRectF cell(x * k, m_y * k, widths[i] * k, height * k);
        if (header)
            m_painter->fillRect(cell, kHeaderBand);
        m_painter->setPen(QPen(Qt::black, kGrid * k));
        m_painter->drawRect(cell);
        // Only the horizontal part of the alignment counts, as cells are always centred
        // vertically. A column without an entry is left-aligned; an entry with no horizontal flag
        // is centred.
        const Qt::Alignment side = alignments.value(i, Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
        m_painter->setFont(font);
        m_painter->drawText(
            cell.adjusted(kCellPadding * k, kCellPadding * k, -kCellPadding * k, -kCellPadding * k),
            int(side ? side : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextWordWrap, cells[i]);
        x += widths[i];
    }
    m_y += height;
}

QVector<qreal> PdfDocument::columnWidths(const QStringList &headers,
    const QVector<QStringList> &rows, const QFont &headerFont, const QFont &bodyFont) const
{
    // Every column after the first (numbers, amounts) is as wide as its widest text, so a
    // header or an amount never breaks; the first (a name) takes the rest, and wraps if it must.
    const int columns = headers.size();
    const QFontMetricsF header(headerFont, m_writer.get());
    const QFontMetricsF body(bodyFont, m_writer.get());
    const qreal k = scale();
    QVector<qreal> widths(columns, 0);
    for (int i = 1; i < columns; ++i) {
        qreal widest = header.horizontalAdvance(headers[i]) / k;
        for (const QStringList &row : rows)
            widest = std::max(widest, body.horizontalAdvance(row.value(i)) / k);
        // Padding on both sides and one point to spare: a text of 40 points gets a column of 51,
        // which leaves 41 inside, so it stays on one line.
        widths[i] = widest + 2 * kCellPadding + 1;
    }
    qreal others = 0;
    for (int i = 1; i < columns; ++i)
        others += widths[i];
    // The first column keeps at least 30% of the page. On a page 480 points wide that is 144; if
    // the others need 420, they are scaled by 336 / 420 = 0.8 and the first gets exactly 144. The
    // division is sound because this branch needs others to be above 70% of the width.
    const qreal minFirst = pageWidth() * 0.3;
    if (pageWidth() - others < minFirst) {
        // Too wide: the other columns share what the first leaves, in proportion.
        const qreal shrink = (pageWidth() - minFirst) / others;
        for (int i = 1; i < columns; ++i)
            widths[i] *= shrink;
        others = pageWidth() - minFirst;
    }
    widths[0] = pageWidth() - others;
    return widths;
}

void PdfDocument::table(const QStringList &headers, const QVector<QStringList> &rows,
    const QVector<Qt::Alignment> &alignments)
{
    const int columns = headers.size();
    if (columns == 0)
        return;
    const QFont headerFont = boldFont(10);
    const QFont bodyFont = regularFont(10);
    // Headers are translated before the columns are measured, so the widths fit the words that are
    // printed. The cells of the rows are printed as given.
    QStringList translated;
    for (const QString &h : headers)
        translated << translate(h);
    const QVector<qreal> widths = columnWidths(translated, rows, headerFont, bodyFont);
    const qreal headerHeight = rowHeight(translated, widths, headerFont);
    // The header never stands alone at the foot of a page.
    ensureRoom(headerHeight + (rows.isEmpty() ? 0 : rowHeight(rows.first(), widths, bodyFont)));
    drawRow(translated, widths, alignments, headerFont, true);
    for (const QStringList &row : rows) {
        // A short row is filled with empty cells, since drawRow() stops at the last cell it is
        // given and the grid would end early.
        QStringList cells = row;
        while (cells.size() < columns)
            cells << QString();
        // After a page break the header row is drawn again before the row that did not fit.
        if (ensureRoom(rowHeight(cells, widths, bodyFont)))
            drawRow(translated, widths, alignments, headerFont, true);
        drawRow(cells, widths, alignments, bodyFont, false);
    }
}

QString PdfDocument::signatureText()
{
    return translate(QStringLiteral("Kalvoren Plus ile hazırlandı")) + QStringLiteral(" · ")
        + kMakerHost + QStringLiteral("/kalvoren-plus");
}

QString PdfDocument::signatureLink()
{
    QUrl url(QStringLiteral("https://") + kMakerHost + QStringLiteral("/kalvoren-plus/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("utm_source"), QStringLiteral("belge"));
    query.addQueryItem(QStringLiteral("utm_medium"), QStringLiteral("imza"));
    query.addQueryItem(QStringLiteral("utm_campaign"), QStringLiteral("paylasim"));
    url.setQuery(query);
    return url.toString();
}

namespace {

/// The closing line as a text document: its anchor becomes the PDF's link annotation.
void prepareSignature(QTextDocument &doc, QPaintDevice *device, const QFont &font, qreal width)
{
    // The layout must know the PDF device before anything is measured; otherwise the font's points
    // would be turned into pixels at another resolution. The width, and the size read back by the
    // callers, are therefore in device units.
    doc.documentLayout()->setPaintDevice(device);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setTextWidth(width);
    // The link is escaped because its query joins items with an ampersand. All three values go in
    // with one arg() call, so a percent sign inside one of them is not taken for a placeholder.
    doc.setHtml(QStringLiteral("<p align=\"center\"><a href=\"%1\" style=\"color:%2; "
                               "text-decoration:none\">%3</a></p>")
                    .arg(PdfDocument::signatureLink().toHtmlEscaped(), kSignatureGrey.name(),
                        PdfDocument::signatureText().toHtmlEscaped()));
}

} // namespace

qreal PdfDocument::signatureHeight()
{
    QTextDocument doc;
    prepareSignature(doc, m_writer.get(), regularFont(7), pageWidth() * scale());
    return doc.size().height() / scale();
}

// Draws the line so that its lower edge is at bottom, in points, and returns its height, from
// which drawFooter() places the texts above it. The cursor stays where it is.
qreal PdfDocument::drawSignature(qreal bottom)
{
    QTextDocument doc;
    prepareSignature(doc, m_writer.get(), regularFont(7), pageWidth() * scale());
    const qreal height = doc.size().height() / scale();
    m_painter->save();
    m_painter->translate(0, (bottom - height) * scale());
    doc.drawContents(m_painter.get());
    m_painter->restore();
    return height;
}

// Puts the closing line at the foot of the last page, on a new page if the content reaches too far
// down. With footer room set it does nothing, as drawFooter() fills that space on each page.
void PdfDocument::signature()
{
    if (m_footerRoom > 0)
        return;
    const qreal height = signatureHeight();
    if (m_y + height > pageBottom())
        newPage();
    drawSignature(pageBottom());
    // The page counts as full from here, so content added later goes to a new page and not over
    // the line.
    m_y = pageBottom();
}

void PdfDocument::signatureOnEveryPage(const QString &left, const QString &right)
{
    m_footerLeft = left;
    m_footerRight = right;
    // With a signature of 10 points and a text line of 12 the room is 10 + 10 + 12 + 12 = 44.
    // drawFooter() uses the lower 34 of it, which leaves 10 points clear under the content. Both
    // methods must keep the same 12-point gap.
    m_footerRoom = signatureHeight() + 10;
    if (!left.isEmpty() || !right.isEmpty())
        m_footerRoom += QFontMetricsF(regularFont(10), m_writer.get()).height() / scale() + 12;
}

void PdfDocument::drawFooter()
{
    // Adding the room back gives the true bottom of the printable area, as pageBottom() has
    // already taken it off.
    const qreal bottom = pageBottom() + m_footerRoom;
    // A footer given to setPageFrame() replaces both the signature and the left and right texts.
    // Its rectangle is in device units and covers the whole reserved strip.
    if (m_pageFooter) {
        const qreal k = scale();
        m_painter->save();
        m_pageFooter(
            *m_painter, k, QRectF(0, pageBottom() * k, pageWidth() * k, m_footerRoom * k), m_pages);
        m_painter->restore();
        return;
    }
    const qreal signatureTop = bottom - drawSignature(bottom);
    if (m_footerLeft.isEmpty() && m_footerRight.isEmpty())
        return;
    const QFont font = regularFont(10);
    const qreal k = scale();
    const qreal height = QFontMetricsF(font, m_writer.get()).height() / k;
    const QRectF line(0, (signatureTop - 12 - height) * k, pageWidth() * k, height * k);
    m_painter->save();
    m_painter->setFont(font);
    m_painter->setPen(Qt::black);
    m_painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_footerLeft);
    m_painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_footerRight);
    m_painter->restore();
}

Result<QByteArray> PdfDocument::finish()
{
    // Painting is closed once: a second call would otherwise draw the last footer again on an
    // ended painter. Later calls go straight to the checks and answer from the same bytes.
    if (!m_finished) {
        m_finished = true;
        if (m_footerRoom > 0)
            drawFooter();
        // Ending the painter makes the writer put out the rest of the file, with its trailer, so
        // it must come before the buffer is closed and the bytes are read.
        m_painter->end();
        m_buffer.close();
    }
    // regularFont() and boldFont() fall back to a family name so that layout can go on, but a
    // document built without both bundled faces is still refused here.
    if (m_regularFamily.isEmpty() || m_boldFamily.isEmpty())
        return Failure(AppFailure(translate(QStringLiteral("Belge yazı tipi yüklenemedi")),
            QStringLiteral("pdf_font_missing")));
    if (m_bytes.isEmpty() || !m_bytes.startsWith("%PDF"))
        return Failure(AppFailure(
            translate(QStringLiteral("PDF yazılamadı")), QStringLiteral("pdf_write_failed")));
    // The author is added to a copy, so m_bytes stays as the writer left it and a repeated call
    // does not add the author twice.
    if (!m_author.isEmpty())
        return Success(withAuthor(m_bytes, m_author));
    return Success(m_bytes);
}

} // namespace kp
