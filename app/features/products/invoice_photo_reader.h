#pragma once

// The goods receipt's reading of an invoice or waybill photo. The products code owns this
// small interface; the smart-reading code above it provides the reader (the photo pipeline in
// stock-entry mode) and the shell installs it. Without a reader a reading fails with its text.
//
//   InvoicePhotoReader *reader = InvoicePhotoReader::instance();
//   const InvoiceReading r = co_await reader->read(path, [](const InvoiceProgress &) { ... });

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

/// One product line read from the document.
struct InvoiceLine
{
    QString name;
    double quantity = 1;
    std::optional<QString> unit;
    double unitPrice = 0;
    double confidence = 1;
};

/// The reading: the lines of its first reading, or why it failed.
struct InvoiceReading
{
    bool success = false;
    std::optional<QString> error;
    QList<InvoiceLine> lines;
};

struct InvoiceProgress
{
    QString message;
    /// 0 to 1.
    double fraction = 0;
};

class InvoicePhotoReader
{
public:
    using Progress = std::function<void(const InvoiceProgress &)>;
    virtual ~InvoicePhotoReader() = default;
    /// Reads the photo; never throws, a failure is a reading without success.
    virtual QCoro::Task<InvoiceReading> read(QString photoPath, Progress onProgress) = 0;

    /// The installed reader; none until the shell installs one.
    static InvoicePhotoReader *instance();
    static void setInstance(std::shared_ptr<InvoicePhotoReader> reader);
};

} // namespace kp
