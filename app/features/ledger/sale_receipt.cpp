/*
 * Builds the receipt for one sale without keeping anything between calls. buildReceiptPdf() takes
 * its top lines from receiptHeadLines() and relies on their order: the first two get fonts of
 * their own and the rest share a smaller one. Below them come the product table, the total, the
 * note and the signature, in page order, and finish() hands back the bytes or the failure.
 */
#include "features/ledger/sale_receipt.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_row_rules.h"
#include "ui/desktop_file_saver.h"
#include "ui/pdf_document.h"

namespace kp {

namespace {

bool isCardPayment(const QString &method)
{
    return method == QLatin1String("card");
}

QString quantityWithUnit(double quantity, const QString &unit)
{
    // The stored unit is itself the translation key, so the quantity reads in the app's language.
    return formatQuantity(quantity) + u' ' + translate(unit);
}

} // namespace

QString receiptKindLabel(const QString &saleType)
{
    // The kind words are the ledger's own, so a receipt and the ledger list name the same sale
    // alike.
    return transactionKindLabel(saleType);
}

QStringList receiptHeadLines(const SaleReceipt &r)
{
    // The first four lines are there for every sale, with optional ones only after them;
    // buildReceiptPdf() reads indexes 0 and 1 unchecked and depends on this. A name of blanks
    // alone falls back to the default, while any other name is kept untrimmed.
    QStringList lines { r.businessName.trimmed().isEmpty() ? QStringLiteral("Kalvoren+")
                                                           : r.businessName,
        translate(QStringLiteral("{0} Fişi"), { receiptKindLabel(r.sale.saleType) }),
        translate(QStringLiteral("Fiş No: {0}"), { r.sale.saleNumber }),
        translate(QStringLiteral("Tarih: {0}"),
            { r.sale.saleDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) }) };
    if (r.customerName)
        lines << translate(QStringLiteral("Müşteri: {0}"), { *r.customerName });
    // Only money that changed hands has a method; a credit sale's stored method means nothing.
    if (r.sale.saleType == QLatin1String("cash") || r.sale.saleType == QLatin1String("payment"))
        lines << translate(QStringLiteral("Ödeme yöntemi: {0}"),
            { translate(isCardPayment(r.sale.paymentMethod) ? QStringLiteral("Kredi kartı")
                                                            : QStringLiteral("Nakit")) });
    return lines;
}

Result<QByteArray> buildReceiptPdf(const SaleReceipt &r)
{
    PdfDocument doc(PdfDocument::a5());
    const QStringList head = receiptHeadLines(r);
    doc.text(head[0], doc.boldFont(18));
    doc.space(2);
    doc.text(head[1], doc.regularFont(13));
    doc.divider();
    // Starts at 2 because the name and the kind line are already drawn above the divider.
    for (int i = 2; i < head.size(); ++i)
        doc.text(head[i], doc.regularFont(10));
    doc.space(12);
    // A sale without product lines, such as a plain payment, gets no table, not even the header
    // row.
    if (!r.items.isEmpty()) {
        QVector<QStringList> rows;
        rows.reserve(r.items.size());
        // Price and line total are printed as stored; nothing is multiplied here, so the paper
        // agrees with the ledger row.
        for (const db::SaleItem &item : r.items)
            rows << QStringList { item.productName, quantityWithUnit(item.quantity, item.unit),
                formatMoney(item.unitPrice, r.currency),
                formatMoney(item.totalAmount, r.currency) };
        doc.table({ QStringLiteral("Ürün"), QStringLiteral("Miktar"), QStringLiteral("Birim Fiyat"),
                      QStringLiteral("Tutar") },
            rows, { Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight });
        doc.space(12);
    }
    doc.text(
        translate(QStringLiteral("Toplam: {0}"), { formatMoney(r.sale.totalAmount, r.currency) }),
        doc.boldFont(14), Qt::AlignRight);
    if (r.sale.notes && !r.sale.notes->isEmpty()) {
        doc.space(12);
        doc.text(translate(QStringLiteral("Not: {0}"), { *r.sale.notes }), doc.regularFont(10));
    }
    doc.signature();
    return doc.finish();
}

QString receiptFileName(const QString &saleNumber, const QDateTime &now)
{
    // The time stops at the minute: the same sale saved at 14:05:10 and again at 14:05:50 gets the
    // same file name.
    return QStringLiteral("fis_") + DesktopFileSaver::safeFileNamePart(saleNumber) + u'_'
        + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".pdf");
}

} // namespace kp
