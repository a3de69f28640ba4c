/*
 * Lays out a customer statement as an A4 PDF and carries a request from customer id to finished
 * bytes. renderStatementPdf reads the records in one database job, computes the figures with
 * buildStatementData and runs StatementPdfBuilder on a worker thread. The builder lays the
 * document out twice: the first pass learns the page count and the page where the table ends, kept
 * in m_pageCount and m_tableEndPage, and the second prints with them. Within a pass, title,
 * summary, table and totalBar add blocks in the order they appear on paper. Layout is computed in
 * points and scaled by k only when painting.
 */
#include "features/reports/statement_pdf.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/reports/statement_entries.h"
#include "ui/pdf_document.h"

#include "core/text_helpers.h"
#include "database/record_statements.h"
#include "database/rows/records.h"

#include <QPainter>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace kp {

namespace {

// Page and colours of the statement.
constexpr qreal kLeft = 36, kTop = 30, kRight = 36, kBottom = 28;
const QColor kRed(0xB4, 0x23, 0x18);
const QColor kGreen(6, 118, 71);
const QColor kPaymentBand(0xF0, 0xFB, 0xF5);
const QColor kPaleGrey(0xF8, 0xFA, 0xFC);
const QColor kDarkBlue(0x1E, 0x3A, 0x5F);
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kGrey(0x64, 0x74, 0x8B);
const QColor kLightGrey(0x94, 0xA3, 0xB8);
const QColor kRule(0xE2, 0xE8, 0xF0);
const QColor kLightBlue(0xBF, 0xD0, 0xE6);
const QColor kTotalRed(0xFD, 0xA2, 0x9B);
const QColor kTotalGreen(0x75, 0xE0, 0xA7);
const QColor kBarInk(0x0F, 0x17, 0x2A);

// The amount columns have fixed widths and the description takes what is left. The same constants
// feed columnsFor and the painting code, so a change here moves headings, rows and totals
// together.
constexpr qreal kDateWidth = 62, kAmountWidth = 70, kLastWidth = 78;
constexpr qreal kRowSide = 10, kRowPad = 6;
// These are added up for the height reserved for the footer and used again as offsets when it is
// painted; both uses have to stay in step.
constexpr qreal kFooterGap = 12, kFooterRule = 0.6, kFooterBelow = 6;
const QString kDot = QStringLiteral("   ·   ");

// Converts to local time first, so a moment stored in UTC prints as the local day: 22:30 UTC is
// already the next day three hours further east.
QString dayText(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

/// A run of text in one font and colour.
struct Run
{
    QString text;
    QFont font;
    QColor color;
};

QFont styled(const PdfDocument &doc, qreal size, bool bold, qreal spacing = 0)
{
    QFont f = bold ? doc.boldFont(size) : doc.regularFont(size);
    if (spacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// Font metrics come in device units; dividing by pointToDevice gives points, so heights can be
// worked out before there is a painter.
qreal lineHeight(const PdfDocument &doc, const QFont &font)
{
    return doc.metrics(font).height() / doc.pointToDevice();
}

qreal advance(const PdfDocument &doc, const QFont &font, const QString &text)
{
    return doc.metrics(font).horizontalAdvance(text) / doc.pointToDevice();
}

/// Draws text into a box given in points.
void put(QPainter &p, qreal k, const QRectF &box, int flags, const QString &text, const QFont &font,
    const QColor &color)
{
    p.setFont(font);
    p.setPen(color);
    // The only scaling of text boxes: callers pass points, and a box already multiplied by k would
    // be scaled twice.
    p.drawText(QRectF(box.x() * k, box.y() * k, box.width() * k, box.height() * k), flags, text);
}

// Leaves its pen, brush and antialiasing set on the painter. That does not disturb the other
// helpers, because put sets its own font and pen and the plain bands are drawn with fillRect,
// which takes its colour directly.
void fillRounded(QPainter &p, qreal k, const QRectF &box, qreal radius, const QColor &fill,
    const QColor &border = {}, qreal borderWidth = 0)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.isValid() ? QPen(border, borderWidth * k) : QPen(Qt::NoPen));
    p.setBrush(fill);
    // A pen straddles the outline it draws, so the shape moves in by half the border: a 0.7 point
    // border insets it by 0.35 and its outer edge lands exactly on the box. Without a valid border
    // colour the fill covers the whole box.
    const qreal inset = border.isValid() ? borderWidth / 2 : 0;
    p.drawRoundedRect(QRectF((box.x() + inset) * k, (box.y() + inset) * k,
                          (box.width() - 2 * inset) * k, (box.height() - 2 * inset) * k),
        radius * k, radius * k);
}

/// Runs side by side from x, vertically centred on a line of the given height.
void putRuns(
    const PdfDocument &doc, QPainter &p, qreal k, qreal x, qreal height, const QVector<Run> &runs)
{
    for (const Run &r : runs) {
        const qreal w = advance(doc, r.font, r.text);
        // The box is one point wider than the measured text, so rounding does not cut the last
        // letter; x still advances by the measured width, which keeps the runs adjoining.
        put(p, k, QRectF(x, 0, w + 1, height), Qt::AlignLeft | Qt::AlignVCenter, r.text, r.font,
            r.color);
        x += w;
    }
}

/// The columns a content choice prints.
struct Columns
{
    bool bought = true;
    bool paid = true;
    QString description;
    QString last;
    qreal descriptionWidth = 0;

    // Each x builds on the one before, and a hidden column adds no width. Since columnsFor gives
    // that width to the description, lastX stays the same for each content choice.
    qreal descriptionX() const { return kRowSide + kDateWidth; }
    qreal boughtX() const { return descriptionX() + descriptionWidth; }
    qreal paidX() const { return boughtX() + (bought ? kAmountWidth : 0); }
    qreal lastX() const { return paidX() + (paid ? kAmountWidth : 0); }
};

// The single place that decides which columns a content choice has. For alinanlar the last column
// is a running total of purchases instead of the debt, and table and totalBar pick their last
// figure by the same test.
Columns columnsFor(EkstreIcerik content, qreal width)
{
    Columns c;
    c.bought = content != EkstreIcerik::odemeler;
    c.paid = content != EkstreIcerik::alinanlar;
    c.description = content == EkstreIcerik::odemeler ? translate(QStringLiteral("Açıklama"))
                                                      : translate(QStringLiteral("Aldıkları"));
    c.last = content == EkstreIcerik::alinanlar ? translate(QStringLiteral("Toplam"))
                                                : translate(QStringLiteral("Kalan borç"));
    // A4 less the side margins is about 523 points: with both amount columns the description gets
    // 523 - 20 - 62 - 70 - 70 - 78 = 223, with one of them 293.
    c.descriptionWidth = width - 2 * kRowSide - kDateWidth - (c.bought ? kAmountWidth : 0)
        - (c.paid ? kAmountWidth : 0) - kLastWidth;
    return c;
}

/// The statement's headings and labels in capitals by the language's rule: a Turkish "Tarih"
/// is "TARİH", "Önceki borç" "ÖNCEKİ BORÇ".
QString capitals(const QString &text)
{
    return upperCaseFor(text, TranslationService::instance().currentLanguage());
}

// Drawn by table at its start and by pageHeader on following pages. Both take their columns from
// columnsFor with the same width, which is what lines the repeated headings up with the rows.
void columnBar(PdfDocument &doc, const Columns &cols)
{
    const QFont f = styled(doc, 6.8, true, 0.9);
    const qreal text = lineHeight(doc, f);
    const qreal height = 7 + text + 7;
    doc.block(height, [&](QPainter &p, qreal k, qreal width) {
        fillRounded(p, k, QRectF(0, 0, width, height), 5, kBarInk);
        auto heading = [&](const QString &t, qreal x, qreal w, Qt::Alignment side) {
            put(p, k, QRectF(x, 7, w, text), int(side | Qt::AlignVCenter), capitals(t), f,
                Qt::white);
        };
        heading(translate(QStringLiteral("Tarih")), kRowSide, kDateWidth, Qt::AlignLeft);
        heading(cols.description, cols.descriptionX(), cols.descriptionWidth, Qt::AlignLeft);
        if (cols.bought)
            heading(
                translate(QStringLiteral("Alınan")), cols.boughtX(), kAmountWidth, Qt::AlignRight);
        if (cols.paid)
            heading(
                translate(QStringLiteral("Ödenen")), cols.paidX(), kAmountWidth, Qt::AlignRight);
        heading(cols.last, cols.lastX(), kLastWidth, Qt::AlignRight);
    });
}

/// One line of a row's description cell.
struct DescriptionLine
{
    QString text;
    QFont font;
    QColor color;
    // In points; counted in the measured height of the line and skipped again when the text is
    // drawn.
    qreal gapAbove = 0;
    /// Set for a product line of the detailed form.
    std::optional<StatementItem> item {};
};

/// Money in a card: the figure's size shrinks until it fits the card, so a large debt is
/// never cut.
QFont fittingFigure(const PdfDocument &doc, const QString &text, qreal width)
{
    // Tries 15, 14.5 and so on; 8 is the smallest size it returns. The font is rebuilt at each
    // step because its width has to be measured anew.
    qreal size = 15;
    QFont f = styled(doc, size, true);
    while (size > 8 && advance(doc, f, text) > width) {
        size -= 0.5;
        f = styled(doc, size, true);
    }
    return f;
}

} // namespace

// Several stored codes share one label. An unknown code is returned as it is, untranslated, and an
// empty one gives an empty string, on which table falls back to a label without a method.
QString paymentMethodLabel(const QString &method)
{
    if (method.isEmpty())
        return {};
    if (method == QLatin1String("cash"))
        return translate(QStringLiteral("Nakit"));
    if (method == QLatin1String("card") || method == QLatin1String("credit_card"))
        return translate(QStringLiteral("Kart"));
    if (method == QLatin1String("transfer") || method == QLatin1String("bank_transfer")
        || method == QLatin1String("eft"))
        return translate(QStringLiteral("Havale / EFT"));
    return method;
}

QString formatGroupedNumber(double value, int decimals)
{
    const QString fixed = QString::number(std::abs(value), 'f', decimals);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? fixed : fixed.left(dot);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes in where the digits still to come are a multiple of three: in "12345" that is
        // at i = 2, giving "12.345". The test i > 0 keeps "123" from starting with a dot.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    if (dot >= 0)
        grouped += QLatin1Char(',') + fixed.mid(dot + 1);
    // The sign is decided on the rounded digits: -0.001 with two decimals is all zeros and prints
    // "0,00", not "-0,00".
    const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + grouped : grouped;
}

// Whole quantities print without decimals, others with up to three: 1.5 goes from "1,500" to
// "1,5". The comma stops the stripping of zeros, so 10.0001 goes from "10,000" to "10," and then
// "10", keeping the zero of the ten.
QString statementQuantityText(double quantity)
{
    if (quantity == std::floor(quantity))
        return formatGroupedNumber(quantity, 0);
    QString text = formatGroupedNumber(quantity, 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

QString initialLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("İ");
    const QChar first = trimmed.at(0);
    // QString::toUpper does not follow the language and would turn "i" into "I", so the Turkish
    // pair is mapped by hand: "i" to "İ" and the dotless letter to "I".
    if (first == QLatin1Char('i'))
        return QStringLiteral("İ");
    if (first == QChar(0x0131))
        return QStringLiteral("I");
    return QString(first).toUpper();
}

// Runs of characters outside the listed set, among them spaces, dots and slashes, become an
// underscore. The second replacement is needed because a name can hold underscores itself: "Ali _
// Veli" first gives "Ali___Veli" and then "Ali_Veli".
QString statementFileName(const QString &customerName, const QDate &today)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_çğıöşüÇĞİÖŞÜ]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString part = customerName;
    part.replace(others, QStringLiteral("_"));
    part.replace(underscores, QStringLiteral("_"));
    return QStringLiteral("dokum_") + part + QLatin1Char('_')
        + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

// Takes its arguments by value and moves them into members, so the builder shares no data with the
// caller while it runs on another thread. An empty currency becomes TRY.
StatementPdfBuilder::StatementPdfBuilder(
    StatementData data, StatementHeader header, QString currency, QDateTime generatedAt)
    : m_data(std::move(data))
    , m_header(std::move(header))
    , m_currency(currency.isEmpty() ? QStringLiteral("TRY") : std::move(currency))
    , m_generatedAt(std::move(generatedAt))
{ }

QString StatementPdfBuilder::money(double amount) const
{
    return formatMoney(amount, m_currency);
}

// Runs the layout twice and returns the bytes of the second pass; a failure in the first is
// returned at once.
Result<QByteArray> StatementPdfBuilder::render()
{
    // Both fields must be cleared before the first pass: pass takes a non-zero count as known, and
    // table keeps an end page that is already set, so values from an earlier render would
    // otherwise be reused.
    m_tableEndPage.reset();
    m_pageCount = 0;
    const Result<QByteArray> first = pass();
    if (first.isFailure())
        return first;
    return pass();
}

Result<QByteArray> StatementPdfBuilder::pass()
{
    // Margins are in points like the rest of the layout, which leaves A4 a printable width of
    // about 523.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kLeft, kTop, kRight, kBottom), QPageLayout::Point);
    PdfDocument doc(layout,
        { m_header.customerName + QStringLiteral(" · ")
                + translate(QStringLiteral("Alışveriş ve ödeme dökümü")),
            m_header.businessName, QStringLiteral("Kalvoren+") });

    const QFont brand = styled(doc, 7, true);
    const QFont small = styled(doc, 7, false);
    const qreal footerLine = std::max(lineHeight(doc, brand), lineHeight(doc, small));
    // Zero in the first pass and the real count in the second. The footer lambda holds its own
    // copy, so storing m_pageCount further down does not change what a running pass prints.
    const int knownPages = m_pageCount;
    // The frame is set before the first block. The reserved footer height comes from constants and
    // font metrics alone, so learning the page count does not change the room left for content.
    doc.setPageFrame([this, &doc](int page) { pageHeader(doc, page); },
        kFooterGap + kFooterRule + kFooterBelow + footerLine,
        [=, &doc](QPainter &p, qreal k, const QRectF &area, int page) {
            // The area arrives in device units; dividing by k brings it back to points for the
            // sums below.
            const qreal top = area.y() / k;
            const qreal width = area.width() / k;
            p.fillRect(QRectF(0, (top + kFooterGap) * k, width * k, kFooterRule * k), kRule);
            p.save();
            // putRuns draws at y = 0, so the origin is moved to the footer's text line and
            // restored afterwards.
            p.translate(0, (top + kFooterGap + kFooterRule + kFooterBelow) * k);
            putRuns(doc, p, k, 0, footerLine,
                { { QStringLiteral("Kalvoren+ "), brand, kDarkBlue },
                    { translate(QStringLiteral("ile hazırlandı")), small, kLightGrey } });
            // The first pass does not know the count yet; its footers are thrown away.
            const int pages = knownPages > 0 ? knownPages : page;
            put(p, k, QRectF(0, 0, width, footerLine), Qt::AlignRight | Qt::AlignVCenter,
                translate(QStringLiteral("Sayfa {0} / {1}"), { page, pages }), small, kGrey);
            p.restore();
        });

    title(doc);
    doc.space(18);
    summary(doc);
    doc.space(22);
    table(doc);
    totalBar(doc);
    const int pages = doc.pageCount();
    Result<QByteArray> bytes = doc.finish();
    // Only the pass that started without a count stores one; the second pass leaves it alone.
    if (m_pageCount == 0)
        m_pageCount = pages;
    return bytes;
}

// Writes the business line with its initial and the date, then the customer's name and the line
// naming the kind of statement and its period. It appears once, on the first page; later pages get
// the short form from pageHeader.
void StatementPdfBuilder::title(PdfDocument &doc) const
{
    const QFont letter = styled(doc, 11, true);
    const QFont business = styled(doc, 10.5, true);
    const QFont side = styled(doc, 8.5, false);
    doc.block(22, [&](QPainter &p, qreal k, qreal width) {
        fillRounded(p, k, QRectF(0, 0, 22, 22), 5, kDarkBlue);
        put(p, k, QRectF(0, 0, 22, 22), Qt::AlignCenter, initialLetter(m_header.businessName),
            letter, Qt::white);
        QVector<Run> runs { { m_header.businessName, business, kInk } };
        const QString phone = m_header.businessPhone.value_or(QString()).trimmed();
        if (!phone.isEmpty())
            runs.append({ QStringLiteral("   ") + phone, side, kGrey });
        const QString date = dayText(m_generatedAt);
        p.save();
        // The clip starts at 30, past the 22 point badge and a gap of 8, and ends 10 points before
        // the right-aligned date, so a long business name is cut instead of running into it. Save
        // and restore limit the clip to the runs.
        p.setClipRect(QRectF(30 * k, 0, (width - 40 - advance(doc, side, date)) * k, 22 * k));
        putRuns(doc, p, k, 30, 22, runs);
        p.restore();
        put(p, k, QRectF(0, 0, width, 22), Qt::AlignRight | Qt::AlignVCenter, date, side, kGrey);
    });
    doc.space(10);
    doc.rule(0.8, kRule);
    doc.space(18);
    const QFont name = styled(doc, 22, true);
    // A long name wraps, so its height is measured at the printable width and drawn with word wrap
    // at the block's width; measuring with another font or width would give the block the wrong
    // height.
    const qreal nameHeight
        = doc.textHeight(m_header.customerName, name, doc.printableSize().width());
    doc.block(nameHeight, [&](QPainter &p, qreal k, qreal width) {
        put(p, k, QRectF(0, 0, width, nameHeight), Qt::AlignLeft | Qt::TextWordWrap,
            m_header.customerName, name, kInk);
    });
    doc.space(4);
    const QFont kind = styled(doc, 10, true);
    const QFont plain = styled(doc, 10, false);
    QString heading = translate(QStringLiteral("Alışveriş ve ödeme dökümü"));
    if (m_data.options.content == EkstreIcerik::alinanlar)
        heading = translate(QStringLiteral("Alışveriş dökümü"));
    else if (m_data.options.content == EkstreIcerik::odemeler)
        heading = translate(QStringLiteral("Ödeme dökümü"));
    QVector<Run> runs { { heading, kind, kDarkBlue },
        { kDot + dayText(m_data.periodStart) + QStringLiteral(" \u2013 ")
                + dayText(m_data.periodEnd),
            plain, kGrey } };
    const QString phone = m_header.customerPhone.value_or(QString()).trimmed();
    if (!phone.isEmpty())
        runs.append({ kDot + phone, plain, kGrey });
    const qreal line = lineHeight(doc, kind);
    doc.block(line, [&](QPainter &p, qreal k, qreal) { putRuns(doc, p, k, 0, line, runs); });
}

// Draws the cards of totals and, below them, the counts. The figures come from StatementData and
// cover the whole period, so they do not depend on which lines the content choice prints.
void StatementPdfBuilder::summary(PdfDocument &doc) const
{
    struct Card
    {
        QString label;
        QString figure;
        QColor color;
    };
    QVector<Card> cards;
    // The balance is rounded to the kuruş, so the smallest real debt is 0.01; anything within
    // 0.004 counts as zero and gets no card. The table uses the same limit for its opening line,
    // so both agree.
    if (std::abs(m_data.previousBalance) > 0.004)
        cards.append(
            { translate(QStringLiteral("Önceki borç")), money(m_data.previousBalance), kInk });
    cards.append(
        { translate(QStringLiteral("Toplam alışveriş")), money(m_data.purchaseTotal), kRed });
    cards.append(
        { translate(QStringLiteral("Toplam ödenen")), money(m_data.paymentTotal), kGreen });
    // A negative closing balance is shown as an overpayment without a sign: -50 prints as 50 under
    // "Fazla ödeme".
    const bool overpaid = balanceSign(m_data.closingBalance) < 0;
    const QString closingLabel = overpaid ? translate(QStringLiteral("Fazla ödeme"))
                                          : translate(QStringLiteral("Kalan borç"));
    const QString closingFigure = money(std::abs(m_data.closingBalance) + 0.0);

    const QFont label = styled(doc, 6.8, true, 1);
    const qreal labelHeight = lineHeight(doc, label);
    // Measured at 15, the largest size fittingFigure returns, so the cards keep one height and a
    // shrunken figure is centred in the same space.
    const qreal figureHeight = lineHeight(doc, styled(doc, 15, true));
    const qreal height = 12 + labelHeight + 6 + figureHeight + 13;
    // The closing card is not in the list because it has its own fill and colours; adding it makes
    // three cards, or four with a previous debt.
    const int count = int(cards.size()) + 1;
    doc.block(height, [&](QPainter &p, qreal k, qreal width) {
        // Gaps of 10 lie between the cards: four cards on 523 points are (523 - 30) / 4 = 123.25
        // wide. With 14 of padding on either side, a figure then has 95.25 points.
        const qreal cardWidth = (width - 10 * (count - 1)) / count;
        auto draw = [&](int i, const QString &text, const QString &figure, const QColor &labelInk,
                        const QColor &ink) {
            const qreal x = i * (cardWidth + 10);
            const qreal inner = cardWidth - 28;
            put(p, k, QRectF(x + 14, 12, inner, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                capitals(text), label, labelInk);
            put(p, k, QRectF(x + 14, 12 + labelHeight + 6, inner, figureHeight),
                Qt::AlignLeft | Qt::AlignVCenter, figure, fittingFigure(doc, figure, inner), ink);
        };
        for (int i = 0; i < cards.size(); ++i) {
            fillRounded(
                p, k, QRectF(i * (cardWidth + 10), 0, cardWidth, height), 8, kPaleGrey, kRule, 0.7);
            draw(i, cards[i].label, cards[i].figure, kGrey, cards[i].color);
        }
        fillRounded(
            p, k, QRectF((count - 1) * (cardWidth + 10), 0, cardWidth, height), 8, kDarkBlue);
        draw(count - 1, closingLabel, closingFigure, kLightBlue, Qt::white);
    });
    doc.space(9);
    const QFont line = styled(doc, 8.5, false);
    const QFont bold = styled(doc, 8.5, true);
    const qreal lh = lineHeight(doc, bold);
    const QVector<Run> runs {
        { translate(QStringLiteral("{0} alışveriş"), { m_data.purchaseCount }) + kDot
                + translate(QStringLiteral("{0} ödeme"), { m_data.paymentCount }) + kDot
                + QLatin1Char(' '),
            line, kGrey },
        { money(m_data.purchaseTotal + m_data.paymentTotal), bold, kGrey }
    };
    doc.block(lh, [&](QPainter &p, qreal k, qreal) { putRuns(doc, p, k, 0, lh, runs); });
}

// Called through the page frame. The first page returns early because title already names the
// customer and the business there.
void StatementPdfBuilder::pageHeader(PdfDocument &doc, int page) const
{
    if (page <= 1)
        return;
    const QFont name = styled(doc, 9, true);
    const QFont business = styled(doc, 8, false);
    const qreal height = std::max(lineHeight(doc, name), lineHeight(doc, business));
    doc.block(height, [&](QPainter &p, qreal k, qreal width) {
        // The business name may take half the width at most and the customer gets the rest less a
        // gap of 8: on 523 points the customer keeps at least 253.5.
        const qreal right = std::min(advance(doc, business, m_header.businessName) + 1, width / 2);
        put(p, k, QRectF(0, 0, width - right - 8, height), Qt::AlignLeft | Qt::AlignVCenter,
            m_header.customerName, name, kInk);
        put(p, k, QRectF(width - right, 0, right, height), Qt::AlignRight | Qt::AlignVCenter,
            m_header.businessName, business, kGrey);
    });
    doc.space(8);
    // While the first pass is still writing the table the end page is unset, so pages begun by
    // then get the column bar. Once it is known, a page that holds only the total bar goes without
    // headings.
    if (!m_tableEndPage || page <= *m_tableEndPage)
        columnBar(doc, columnsFor(m_data.options.content, doc.printableSize().width()));
}

// Prints the opening debt and one block per row, and records the page where the last row landed. A
// row is measured completely before it is drawn, because block takes its height up front. The
// drawing lambdas hold references to locals of the loop, so they have to run before block returns.
void StatementPdfBuilder::table(PdfDocument &doc)
{
    const StatementOptions &o = m_data.options;
    const Columns cols = columnsFor(o.content, doc.printableSize().width());
    columnBar(doc, cols);

    const QFont dateFont = styled(doc, 8.5, true);
    const QFont timeFont = styled(doc, 7, false);
    const QFont amountFont = styled(doc, 9, true);
    const qreal dateHeight = lineHeight(doc, dateFont) + lineHeight(doc, timeFont);
    const qreal amountHeight = lineHeight(doc, amountFont);

    auto amountCell
        = [&](QPainter &p, qreal k, qreal x, qreal w, const QString &text, const QColor &ink) {
              put(p, k, QRectF(x, kRowPad, w, amountHeight), Qt::AlignRight | Qt::AlignVCenter,
                  text, amountFont, ink);
          };
    auto bottomRule = [](QPainter &p, qreal k, qreal width, qreal height) {
        p.fillRect(QRectF(0, (height - 0.6) * k, width * k, 0.6 * k), kRule);
    };

    // The carried debt opens the column of running debt. With alinanlar that column sums purchases
    // instead, so the line would not belong there and is left out.
    if (std::abs(m_data.previousBalance) > 0.004 && o.content != EkstreIcerik::alinanlar) {
        const QFont label = styled(doc, 8.5, true);
        const qreal height = kRowPad + std::max(lineHeight(doc, label), amountHeight) + kRowPad;
        doc.block(height, [&](QPainter &p, qreal k, qreal width) {
            p.fillRect(QRectF(0, 0, width * k, height * k), kPaleGrey);
            put(p, k, QRectF(kRowSide, kRowPad, kDateWidth, lineHeight(doc, label)),
                Qt::AlignLeft | Qt::AlignVCenter, dayText(m_data.periodStart), dateFont, kInk);
            put(p, k,
                QRectF(cols.descriptionX(), kRowPad, cols.descriptionWidth, lineHeight(doc, label)),
                Qt::AlignLeft | Qt::AlignVCenter, translate(QStringLiteral("Önceki borç")), label,
                kGrey);
            amountCell(p, k, cols.lastX(), kLastWidth, money(m_data.previousBalance), kInk);
            bottomRule(p, k, width, height);
        });
    }

    if (m_data.rows.isEmpty()) {
        doc.space(20);
        const QFont f = styled(doc, 9, false);
        doc.block(lineHeight(doc, f), [&](QPainter &p, qreal k, qreal width) {
            put(p, k, QRectF(0, 0, width, lineHeight(doc, f)), Qt::AlignCenter,
                translate(QStringLiteral("Bu tarihlerde kayıt yok.")), f, kGrey);
        });
        doc.space(20);
    }

    const QFont itemName = styled(doc, 8.8, false);
    const QFont itemDetail = styled(doc, 7.6, false);
    const QFont itemTotal = styled(doc, 8.2, false);
    const QFont note = styled(doc, 7.8, false);
    const qreal descWidth = cols.descriptionWidth;
    // With no rows the loop never sets this, and the current page then counts as the table's end.
    int lastPage = doc.pageCount();
    for (const StatementRow &row : m_data.rows) {
        const StatementEntry &e = row.entry;
        QVector<DescriptionLine> lines;
        // Builds the description cell as a list of lines, which is then measured and drawn in the
        // same order. A payment has a line with its method and perhaps a note; other kinds list
        // products.
        if (e.kind == EkstreTur::odeme) {
            const QString method = paymentMethodLabel(e.paymentMethod);
            lines.append({ method.isEmpty() ? translate(QStringLiteral("Ödeme yapıldı"))
                                            : translate(QStringLiteral("Ödeme · {0}"), { method }),
                styled(doc, 9, true), kGreen });
            if (e.note && !e.note->trimmed().isEmpty())
                lines.append({ e.note->trimmed(), note, kGrey });
        } else {
            // A sale whose only item was the placeholder of an amount-only credit sale arrives
            // here with its items already cleared.
            if (e.items.isEmpty()) {
                lines.append(
                    { translate(QStringLiteral("Veresiye")), styled(doc, 9, false), kInk });
            } else if (!o.showProductLines) {
                // Without product lines the names are joined into one text that wraps inside the
                // column; quantities and prices are left out.
                QStringList names;
                for (const StatementItem &i : e.items)
                    names << i.productName;
                lines.append({ names.join(QStringLiteral(", ")), styled(doc, 9, false), kInk });
            } else {
                // The item travels with the line, and its presence is what makes the code below
                // measure and draw name, detail and total separately.
                for (const StatementItem &i : e.items)
                    lines.append({ i.productName, itemName, kInk, 0, i });
            }
            if (e.kind == EkstreTur::pesin)
                lines.append({ translate(QStringLiteral("Peşin ödendi")), note, kGreen });
            if (e.note && !e.note->trimmed().isEmpty())
                lines.append({ e.note->trimmed(), note, kGrey, 1 });
        }
        // The heights of the description lines, wrapped into the column.
        QVector<qreal> heights;
        qreal descHeight = 0;
        for (const DescriptionLine &l : lines) {
            qreal h = 0;
            if (l.item) {
                const QString detail = statementQuantityText(l.item->quantity) + QLatin1Char(' ')
                    + translate(l.item->unit) + QStringLiteral(" × ") + money(l.item->unitPrice);
                // The name gets what the other parts leave: 12 free at the right, 58 for the line
                // total, the measured detail and 4 of spacing. In a 223 point column with a 70
                // point detail that is 79. The drawing code reaches the same width through
                // detailX, and the two must change together or names wrap differently from what
                // was measured.
                const qreal nameWidth = std::max<qreal>(
                    20, descWidth - 12 - 58 - advance(doc, itemDetail, detail) - 4);
                // The tallest of name, detail and total sets the height. The extra point separates
                // product lines and is taken off again when the text is drawn.
                h = std::max({ doc.textHeight(l.item->productName, itemName, nameWidth),
                        lineHeight(doc, itemDetail), lineHeight(doc, itemTotal) })
                    + 1;
            } else {
                h = doc.textHeight(l.text, l.font, descWidth) + l.gapAbove;
            }
            heights << h;
            descHeight += h;
        }
        // Date, description and amount stand side by side, so the row is as tall as the tallest of
        // them, plus padding above and below.
        const qreal height = kRowPad + std::max({ dateHeight, descHeight, amountHeight }) + kRowPad;
        lastPage = doc.block(height, [&](QPainter &p, qreal k, qreal width) {
            // The tint is painted first so that the texts lie on top of it.
            if (e.kind == EkstreTur::odeme)
                p.fillRect(QRectF(0, 0, width * k, height * k), kPaymentBand);
            put(p, k, QRectF(kRowSide, kRowPad, kDateWidth, lineHeight(doc, dateFont)),
                Qt::AlignLeft | Qt::AlignVCenter, dayText(e.date), dateFont, kInk);
            put(p, k,
                QRectF(kRowSide, kRowPad + lineHeight(doc, dateFont), kDateWidth,
                    lineHeight(doc, timeFont)),
                Qt::AlignLeft | Qt::AlignVCenter,
                e.date.toLocalTime().toString(QStringLiteral("HH:mm")), timeFont, kLightGrey);
            qreal y = kRowPad;
            for (int i = 0; i < lines.size(); ++i) {
                const DescriptionLine &l = lines[i];
                const qreal x = cols.descriptionX();
                if (l.item) {
                    // Has to be the same string as the one measured above, since its width fixes
                    // where the detail starts and how much the name keeps.
                    const QString detail = statementQuantityText(l.item->quantity)
                        + QLatin1Char(' ') + translate(l.item->unit) + QStringLiteral(" × ")
                        + money(l.item->unitPrice);
                    const qreal h = heights[i] - 1;
                    // The total's box ends 12 points before the next column, which keeps line
                    // totals apart from the amounts there.
                    const qreal totalX = x + descWidth - 12 - 58;
                    const qreal detailWidth = advance(doc, itemDetail, detail);
                    const qreal detailX = totalX - detailWidth - 2;
                    put(p, k, QRectF(x, y, std::max<qreal>(20, detailX - x - 2), h),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, l.item->productName,
                        itemName, kInk);
                    put(p, k, QRectF(detailX, y, detailWidth + 1, h),
                        Qt::AlignLeft | Qt::AlignVCenter, detail, itemDetail, kGrey);
                    put(p, k, QRectF(totalX, y, 58, h), Qt::AlignRight | Qt::AlignVCenter,
                        money(l.item->lineTotal), itemTotal, kGrey);
                } else {
                    put(p, k, QRectF(x, y + l.gapAbove, descWidth, heights[i] - l.gapAbove),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l.text, l.font, l.color);
                }
                y += heights[i];
            }
            // A cash purchase passes both this test and the next, so its amount stands under
            // bought and paid alike: 40 bought and 40 paid leave the debt as it was. A credit
            // purchase fills only the first column and a payment only the second.
            if (cols.bought && e.kind != EkstreTur::odeme)
                amountCell(p, k, cols.boughtX(), kAmountWidth, money(e.amount), kRed);
            if (cols.paid && e.kind != EkstreTur::veresiye)
                amountCell(p, k, cols.paidX(), kAmountWidth, money(e.amount), kGreen);
            // Has to follow the choice of heading in columnsFor: running purchases for alinanlar,
            // the running debt otherwise.
            amountCell(p, k, cols.lastX(), kLastWidth,
                money(o.content == EkstreIcerik::alinanlar ? row.purchases : row.balance), kInk);
            bottomRule(p, k, width, height);
        });
    }
    // Where the table ends: the first pass learns it, the second draws the column bar only on
    // the pages up to it.
    if (!m_tableEndPage)
        m_tableEndPage = lastPage;
}

// Closes the table with sums under its amount columns, reusing columnsFor so that the figures
// stand below those of the rows.
void StatementPdfBuilder::totalBar(PdfDocument &doc) const
{
    const StatementOptions &o = m_data.options;
    const Columns cols = columnsFor(o.content, doc.printableSize().width());
    double bought = 0;
    double paid = 0;
    // Adds up the printed rows, unlike the cards in summary, which cover the whole period. Cash
    // purchases count on both sides: credit 100, cash 40 and a payment of 60 give 140 bought and
    // 100 paid.
    for (const StatementRow &row : m_data.rows) {
        if (row.entry.kind != EkstreTur::odeme)
            bought += row.entry.amount;
        if (row.entry.kind != EkstreTur::veresiye)
            paid += row.entry.amount;
    }
    const QFont label = styled(doc, 9, true, 1.2);
    const QFont figure = styled(doc, 10, true);
    const qreal line = std::max(lineHeight(doc, label), lineHeight(doc, figure));
    const qreal height = 10 + line + 10;
    doc.space(6);
    doc.block(height, [&](QPainter &p, qreal k, qreal width) {
        fillRounded(p, k, QRectF(0, 0, width, height), 5, kDarkBlue);
        put(p, k, QRectF(cols.descriptionX(), 10, cols.descriptionWidth, line),
            Qt::AlignLeft | Qt::AlignVCenter, translate(QStringLiteral("TOPLAM")), label,
            Qt::white);
        auto cell = [&](qreal x, qreal w, const QString &text, const QColor &ink) {
            put(p, k, QRectF(x, 10, w, line), Qt::AlignRight | Qt::AlignVCenter, text, figure, ink);
        };
        if (cols.bought)
            cell(cols.boughtX(), kAmountWidth, money(bought), kTotalRed);
        if (cols.paid)
            cell(cols.paidX(), kAmountWidth, money(paid), kTotalGreen);
        // For alinanlar the bar ends with the sum of the printed purchases; otherwise it shows the
        // debt at the period's end, which is computed beforehand and not summed here.
        cell(cols.lastX(), kLastWidth,
            money(o.content == EkstreIcerik::alinanlar ? bought : m_data.closingBalance),
            Qt::white);
    });
}

// Parameters are taken by value because the coroutine suspends twice and still needs them
// afterwards. The one `now` serves as the period's end when no end date is chosen, as the printed
// date and as the date in the file name, so these cannot disagree.
QCoro::Task<Result<StatementDocument>> renderStatementPdf(
    db::DatabaseHandle database, StatementRequest request, QDateTime now)
{
    struct Read
    {
        std::optional<db::Customer> customer;
        std::optional<QString> businessPhone;
        QVector<StatementEntry> entries;
    };
    const QString id = request.customerId;
    const QString businessId = request.businessId;
    // Customer, business phone and entries are read in one job. The lambda captures copies of the
    // ids, so it does not depend on the request.
    auto task = database.job(
        [id, businessId](db::SqliteConnection &c) {
            Read r;
            r.customer = db::findRecordById<db::Customer>(c, id);
            // Without a business id, or without a matching record, the phone stays unset and title
            // leaves it out.
            if (!businessId.isEmpty())
                if (const auto business = db::findRecordById<db::Business>(c, businessId))
                    r.businessPhone = business->phone;
            // For an unknown customer the entries are not read; the empty optional is turned into
            // a failure of its own below.
            if (r.customer)
                r.entries = readStatementEntries(c, id);
            return r;
        },
        { AppFailure(translate(QStringLiteral("Müşteri kayıtları okunamadı")),
            QStringLiteral("statement_read_failed")) });
    const Result<Read> read = co_await task;
    if (read.isFailure())
        co_return Failure(read.failure());
    // The read succeeded but found no customer. This has its own code, so a caller can tell it
    // from a failed read.
    if (!read.value().customer)
        co_return Failure(AppFailure(
            translate(QStringLiteral("Müşteri bulunamadı")), QStringLiteral("customer_not_found")));
    const db::Customer customer = *read.value().customer;
    const StatementData data
        = buildStatementData(request.options, read.value().entries, customer.openingBalance, now);
    const StatementHeader header { request.businessName.isEmpty() ? QStringLiteral("Kalvoren+")
                                                                  : request.businessName,
        read.value().businessPhone, customer.name, customer.phone };
    // Laid out and written on a worker thread of its own: a long statement never holds the
    // window still.
    QFuture<Result<QByteArray>> rendering
        = QtConcurrent::run([data, header, currency = request.currency, now]() {
              // The builder is created inside the worker from copies held by the lambda, so no
              // layout state is shared between threads.
              StatementPdfBuilder builder(data, header, currency, now);
              return builder.render();
          });
    const Result<QByteArray> bytes = co_await rendering;
    if (bytes.isFailure())
        co_return Failure(bytes.failure());
    // The file name takes the local day, in line with the date printed on the page.
    co_return Success(StatementDocument {
        bytes.value(), customer.name, statementFileName(customer.name, now.toLocalTime().date()) });
}

} // namespace kp
