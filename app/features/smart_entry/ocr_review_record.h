#pragma once

// The editable records of a photo reading: one OcrReviewRecord per transaction read, one
// VoiceParseLine per product line. A record copies what it takes from the reading, so editing
// it never changes the reading's result.

#include "features/smart_entry/ocr_parse_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kp {

/// One product line of a record; an edit makes a new line.
struct VoiceParseLine
{
    double quantity = 1;
    QString productName {};
    /// Unit price; 0 when the reading gave none.
    double price = 0;
    /// 1.0 typed by hand, 0.3 taken over from an unrecognised line.
    double confidence = 1.0;
    /// None is shown and saved as "adet".
    std::optional<QString> unit {};
    /// The photo's source line; none for typed lines.
    std::optional<QString> originalLine {};

    double amount() const { return quantity * price; }
    /// The three values changed; confidence, unit and source line kept.
    VoiceParseLine withEdits(double newQuantity, const QString &newName, double newPrice) const;
    /// Compact JSON with the keys quantity, productName, price, confidence, unit, originalLine.
    QString toJsonText() const;
    bool operator==(const VoiceParseLine &) const = default;
};

/// A key no record made before in this run has had.
quint64 newReviewRecordKey();

/// One transaction under review.
struct OcrReviewRecord
{
    /// Which record this is: made with the record and kept by its copies, so a save that ends
    /// after the list around the record changed still finds it (never by its position).
    quint64 key = newReviewRecordKey();
    /// The credit sale the record is saved as: made by the first save attempt and kept, so a
    /// later attempt (also from a page opened anew) writes under the same id and never twice.
    std::optional<QString> saleId {};
    std::optional<QString> customerName {};
    QList<VoiceParseLine> items {};
    /// Carried along; neither shown nor saved by the review.
    QList<OcrPayment> payments {};
    QStringList unrecognizedLines {};

    /// The record of one transaction: the lines at their unit prices (the line totals the
    /// reading reported are dropped); the balance and grand total are not carried over.
    static OcrReviewRecord fromTransaction(const OcrTransaction &transaction);
    /// The sum of quantity x price over the items.
    double total() const;
    /// Equal content; the key and the sale id say which record it is, not what it holds.
    bool operator==(const OcrReviewRecord &o) const
    {
        return customerName == o.customerName && items == o.items && payments == o.payments
            && unrecognizedLines == o.unrecognizedLines;
    }
};

} // namespace kp
