#pragma once

// What one photo reading produces: the customer transactions read off a photographed ledger page
// (or an invoice), their product lines and payments, and the progress reports of a running
// reading. The backend's reading function sends the transactions as JSON; the reading pipeline
// reads that reply with ocrParseResultFromJsonText. All values are immutable once built; the
// review records copy what they edit.
//
//   const Result<OcrParseResult> read = ocrParseResultFromJsonText(reply.body);
//   if (read.isSuccess() && read.value().success) ... read.value().firstTransaction() ...

#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kp {

/// One product line read off the page.
struct OcrItem
{
    double quantity = 1;
    QString productName {};
    double unitPrice = 0;
    double totalPrice = 0;
    /// 0 to 1; 0.8 when the reply gave none.
    double confidence = 0.8;
    std::optional<QString> unit {};
    std::optional<QString> originalLine {};

    /// Compact JSON with the keys quantity, productName, unitPrice, totalPrice, confidence,
    /// unit, originalLine in this order; numbers as reals, absent texts as null.
    QString toJsonText() const;
    bool operator==(const OcrItem &) const = default;
};

/// One payment written on the page.
struct OcrPayment
{
    double amount = 0;
    std::optional<QString> note {};
    std::optional<QString> originalLine {};

    /// Compact JSON with the keys amount, note, originalLine in this order.
    QString toJsonText() const;
    bool operator==(const OcrPayment &) const = default;
};

/// How the backend saw the page; read and checked, but no result keeps it.
struct OcrPageLayout
{
    bool hasMultipleColumns = false;
    int columnCount = 1;
    int detectedBlockCount = 0;

    /// Compact JSON with the keys hasMultipleColumns, columnCount, detectedBlockCount.
    QString toJsonText() const;
    bool operator==(const OcrPageLayout &) const = default;
};

/// One customer's transaction on the page. Built with no arguments it is the empty transaction.
struct OcrTransaction
{
    std::optional<QString> customerName {};
    double previousBalance = 0;
    QList<OcrItem> items {};
    QList<OcrPayment> payments {};
    double grandTotal = 0;
    /// Lines that could not be read as a product or a payment, as their text forms.
    QStringList unrecognizedLines {};

    bool operator==(const OcrTransaction &) const = default;
};

/// The outcome of one reading. A result read from a reply has success exactly when it holds a
/// transaction, and never an error; a failure has no transactions and its text in error.
struct OcrParseResult
{
    bool success = false;
    QList<OcrTransaction> transactions {};
    std::optional<QString> error {};

    static OcrParseResult failure(const QString &text);
    /// The sum of totalPrice over all items of all transactions.
    double total() const;
    /// The first transaction, or the empty transaction when there is none.
    OcrTransaction firstTransaction() const;
    QList<OcrItem> firstTransactionItems() const { return firstTransaction().items; }
    /// Product lines over all transactions.
    qsizetype itemCount() const;

    bool operator==(const OcrParseResult &) const = default;
};

/// The failure code of a reply whose JSON is malformed or has a value of the wrong type.
inline constexpr const char *ocrReplyFormatCode = "ocr_reply_format";

/// Reads the reading function's reply text. Absent and null keys are read alike and unknown keys
/// are ignored; malformed JSON, a reply that is not an object, or a value of the wrong JSON type
/// under a known key (a text where a number is read, a real literal such as 2.0 under
/// "columnCount", an item that is not an object) fails the whole read with an English text
/// naming the key.
Result<OcrParseResult> ocrParseResultFromJsonText(const QByteArray &text);

/// One progress report of a running reading. The messages are shown as they stand.
struct OcrProgress
{
    /// 0 starting, enhancing or failed; 1 preparing the photo; 2 analysing or finished.
    int step = 0;
    QString message {};
    /// 0 to 1; 1.0 means finished.
    double fraction = 0.0;
    std::optional<QString> detail {};

    static OcrProgress ready();
    static OcrProgress starting();
    static OcrProgress enhancing();
    static OcrProgress preparing();
    static OcrProgress analysing();
    /// Detail "<lines> ürün, <whole seconds>s" (seconds cut towards zero).
    static OcrProgress completed(qsizetype lineCount, qint64 elapsedMs);
    static OcrProgress failed(const QString &text);

    bool operator==(const OcrProgress &) const = default;
};

/// What a photo reading is for.
enum class OcrTransactionMode { sale, stockEntry };
/// Where the reading's state holder stands.
enum class OcrTransactionState { initial, processing, reviewing, completed, error };

/// "OcrTransactionMode.sale", "OcrTransactionMode.stockEntry".
QString toString(OcrTransactionMode mode);
/// "OcrTransactionState.initial", ... "OcrTransactionState.error".
QString toString(OcrTransactionState state);

} // namespace kp
