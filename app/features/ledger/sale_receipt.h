#pragma once

// The sale receipt ("fiş"): an A5 PDF of one ledger row (a credit sale, a payment, a cash sale)
// with the shop's name, the receipt's number and date, the customer, the product lines and the
// total in the business's currency. A long list of lines continues on further pages, each
// starting with the table's header row again, so no line is ever cut off.

#include "core/result.h"
#include "database/rows/sale.h"
#include "database/rows/sale_item.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

struct SaleReceipt
{
    /// The business's name; "Kalvoren+" when there is none.
    QString businessName;
    /// The business's currency code.
    QString currency = QStringLiteral("TRY");
    /// The customer line is left out without a name.
    std::optional<QString> customerName;
    db::Sale sale;
    QVector<db::SaleItem> items;
};

/// The receipt's kind word, case aside: "Veresiye", "Ödeme", "Satış", "Nakit Satış"; any other
/// value as stored.
QString receiptKindLabel(const QString &saleType);

/// The lines of the receipt's head, top to bottom (the business name first).
QStringList receiptHeadLines(const SaleReceipt &receipt);

/// Lays out the receipt. Failure "pdf_font_missing" or "pdf_write_failed".
Result<QByteArray> buildReceiptPdf(const SaleReceipt &receipt);

/// "fis_" + the safe form of the sale number + "_" + yyyyMMdd_HHmm (local time) + ".pdf".
QString receiptFileName(const QString &saleNumber, const QDateTime &now);

} // namespace kp
