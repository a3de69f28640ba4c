/*
 * Makes and converts the editable records of a photo reading. Each record and line is built from
 * copies, and an edit returns a new line, which the caller must put in the old one's place.
 */
#include "features/smart_entry/ocr_review_record.h"

#include "database/rows/ordered_json.h"

#include <atomic>

namespace kp {

quint64 newReviewRecordKey()
{
    static std::atomic<quint64> last { 0 };
    // The increment is one atomic step, so two threads never get the same number. The first key is
    // 1, so 0 never names a record.
    return ++last;
}

VoiceParseLine VoiceParseLine::withEdits(
    double newQuantity, const QString &newName, double newPrice) const
{
    // Values go in by position, in the order VoiceParseLine declares its fields; price and
    // confidence are both doubles, so a swap would compile unnoticed.
    return VoiceParseLine { newQuantity, newName, newPrice, confidence, unit, originalLine };
}

QString VoiceParseLine::toJsonText() const
{
    db::OrderedJsonObject o;
    o.insert(QStringLiteral("quantity"), quantity);
    o.insert(QStringLiteral("productName"), productName);
    o.insert(QStringLiteral("price"), price);
    o.insert(QStringLiteral("confidence"), confidence);
    o.insert(QStringLiteral("unit"), unit ? db::JsonValue(*unit) : db::JsonValue());
    o.insert(QStringLiteral("originalLine"),
        originalLine ? db::JsonValue(*originalLine) : db::JsonValue());
    return o.toJsonText();
}

OcrReviewRecord OcrReviewRecord::fromTransaction(const OcrTransaction &t)
{
    OcrReviewRecord r;
    r.customerName = t.customerName;
    for (const OcrItem &item : t.items)
        r.items.append(VoiceParseLine { item.quantity, item.productName, item.unitPrice,
            item.confidence, item.unit, item.originalLine });
    r.payments = t.payments;
    r.unrecognizedLines = t.unrecognizedLines;
    return r;
}

double OcrReviewRecord::total() const
{
    double sum = 0.0;
    for (const VoiceParseLine &line : items)
        sum += line.amount();
    return sum;
}

} // namespace kp
