/*
 * Lays out one dealer order as an A4 document and saves it under a name made from the dealer and
 * the time. Both export functions share the building and the saving step and differ only in the
 * thread that builds. A failure travels on as a Result, so nothing is saved when building fails.
 * The caller passes the time, and the same value dates the page and names the file.
 */
#include "features/orders/shipping_list_pdf.h"

#include "core/ledger_event_sink.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/orders/order_texts.h"
#include "ui/desktop_file_saver.h"
#include "ui/pdf_document.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kp {

namespace {

// PDF lengths are in points, 72 to the inch of 25.4 mm; 5 mm are about 14.17 points.
constexpr qreal kMillimetre = 72.0 / 25.4;
const QColor kDisclaimerGrey(97, 97, 97);

// Converts to local time first, since the day can differ: 21:30 UTC on 4 March is 05.03 in a zone
// three hours ahead.
QString ddMMyyyy(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

void heading(PdfDocument &doc, const ShippingListInput &in)
{
    doc.text(in.businessName, doc.boldFont(20));
    for (const auto &extra : { in.businessPhone, in.businessAddress }) {
        // A missing or blank phone or address takes no line, so the heading closes up.
        if (extra && !extra->trimmed().isEmpty())
            doc.text(*extra, doc.regularFont(10));
    }
    doc.space(6);
    doc.text(translate(QStringLiteral("SEVK LİSTESİ")), doc.regularFont(14));
    doc.space(kMillimetre);
    doc.rule(1, Qt::black);
    doc.space(5 * kMillimetre);
}

} // namespace

Result<QByteArray> buildShippingListPdf(const ShippingListInput &in, const QDateTime &now)
{
    const db::Order &order = in.order.order;
    PdfDocument doc(PdfDocument::a4());
    doc.signatureOnEveryPage(translate(QStringLiteral("Teslim eden: ............................")),
        translate(QStringLiteral("Teslim alan: ............................")));
    heading(doc, in);
    doc.space(8);
    const QFont info = doc.regularFont(10);
    doc.textPair(translate(QStringLiteral("Bayi: {0}"), { in.dealerName }),
        translate(QStringLiteral("Tarih: {0}"), { ddMMyyyy(now) }), info);
    // Without a delivery date the right half stays empty and the order number keeps its place on
    // the left.
    doc.textPair(translate(QStringLiteral("Sipariş No: {0}"), { order.orderNumber }),
        order.deliveryDate
            ? translate(QStringLiteral("Teslim: {0}"), { ddMMyyyy(*order.deliveryDate) })
            : QString(),
        info);
    doc.space(16);

    QVector<QStringList> rows;
    rows.reserve(in.order.items.size());
    for (const db::OrderItem &item : in.order.items) {
        // The cells follow the order of the column titles and alignments given to the table below;
        // all three lists have to change together.
        rows << QStringList { item.productName,
            formatOrderQuantity(item.quantity) + QLatin1Char(' ') + item.unit,
            formatMoney(item.unitPrice, in.currency), formatMoney(item.totalAmount, in.currency) };
    }
    doc.table({ translate(QStringLiteral("Ürün")), translate(QStringLiteral("Miktar")),
                  translate(QStringLiteral("Birim Fiyat")), translate(QStringLiteral("Tutar")) },
        rows, { Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight });
    doc.space(12);
    // The discount line only informs. The total below is the order's stored amount, and nothing is
    // subtracted or summed from the rows here.
    if (order.discountAmount > 0) {
        doc.text(translate(QStringLiteral("İskonto: -{0}"),
                     { formatMoney(order.discountAmount, in.currency) }),
            doc.regularFont(10), Qt::AlignRight);
    }
    doc.text(
        translate(QStringLiteral("TOPLAM: {0}"), { formatMoney(order.totalAmount, in.currency) }),
        doc.boldFont(14), Qt::AlignRight);
    // A note of blanks only counts as none, so it leaves neither the label nor the gap.
    const QString note = order.notes.value_or(QString()).trimmed();
    if (!note.isEmpty()) {
        doc.space(16);
        doc.text(translate(QStringLiteral("Not: {0}"), { note }), doc.regularFont(10));
    }
    doc.space(20);
    doc.text(
        translate(QStringLiteral("Bu belge bilgilendirme amaçlıdır, mali belge yerine geçmez.")),
        doc.regularFont(9), Qt::AlignLeft, kDisclaimerGrey);
    return doc.finish();
}

QString shippingListFileName(const QString &dealerName, const QDateTime &now)
{
    return DesktopFileSaver::safeFileNamePart(dealerName) + QLatin1Char('_')
        + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".pdf");
}

namespace {

Result<QString> saveShippingList(const Result<QByteArray> &bytes, const ShippingListInput &input,
    const QDateTime &now, const DesktopFileSaver &saver)
{
    if (bytes.isFailure())
        return Failure(bytes.failure());
    Result<QString> saved
        = saver.saveToDesktopAndReveal(bytes.value(), shippingListFileName(input.dealerName, now));
    // The trigger is recorded only once the file is really saved; a failed save returns its
    // failure and records nothing.
    if (saved.isSuccess())
        LedgerEventSink::analytics().recordReviewTrigger(QStringLiteral("paylasim"));
    return saved;
}

} // namespace

Result<QString> exportShippingListPdf(
    const ShippingListInput &input, const QDateTime &now, const DesktopFileSaver &saver)
{
    return saveShippingList(buildShippingListPdf(input, now), input, now, saver);
}

// The parameters are taken by value because the coroutine goes on after the caller's statement has
// ended; references could dangle by then. The shared pointer keeps the saver alive until the save
// and must not be null.
QCoro::Task<Result<QString>> exportShippingListPdfInBackground(
    ShippingListInput input, QDateTime now, std::shared_ptr<DesktopFileSaver> saver)
{
    // The worker gets its own copies of the input and time and leaves the saver alone.
    QFuture<Result<QByteArray>> building
        = QtConcurrent::run([input, now] { return buildShippingListPdf(input, now); });
    const Result<QByteArray> bytes = co_await building;
    co_return saveShippingList(bytes, input, now, *saver);
}

} // namespace kp
