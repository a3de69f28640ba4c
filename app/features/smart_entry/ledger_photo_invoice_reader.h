#pragma once

// The goods receipt's invoice reader: the photo goes through the ledger-photo pipeline with the
// current business's type as sector, and the items of the first reading come back as lines.

#include "features/products/invoice_photo_reader.h"
#include "features/smart_entry/ocr_parse_result.h"

#include <functional>

namespace kp {

class LedgerPhotoInvoiceReader : public InvoicePhotoReader
{
public:
    /// Reads one photo: sector, progress, path.
    using Pipeline = std::function<QCoro::Task<OcrParseResult>(
        QString, std::function<void(const OcrProgress &)>, QString)>;

    /// Null parts use the app's pipeline and the current business's type.
    explicit LedgerPhotoInvoiceReader(Pipeline pipeline = {}, std::function<QString()> sector = {});

    QCoro::Task<InvoiceReading> read(QString photoPath, Progress onProgress) override;

    /// The lines of the first reading; a result without readings has none.
    static InvoiceReading linesOf(const OcrParseResult &result);

private:
    Pipeline m_pipeline;
    std::function<QString()> m_sector;
};

} // namespace kp
