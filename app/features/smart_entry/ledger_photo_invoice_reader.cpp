/*
 * Runs one invoice photo through an injected or default pipeline coroutine and flattens the result
 * into invoice lines. The constructor fills in whichever of the two callables is null, read()
 * starts the pipeline and awaits it, and linesOf() converts what comes back. Sector and pipeline
 * are used before the first suspension; after it only the static linesOf() runs.
 */
#include "features/smart_entry/ledger_photo_invoice_reader.h"

#include "features/smart_entry/photo_reading_service.h"
#include "features/smart_entry/smart_entry_session.h"

namespace kp {

LedgerPhotoInvoiceReader::LedgerPhotoInvoiceReader(
    Pipeline pipeline, std::function<QString()> sector)
    : m_pipeline(std::move(pipeline))
    , m_sector(std::move(sector))
{
    if (!m_pipeline)
        m_pipeline = [](QString sectorKey, std::function<void(const OcrProgress &)> onProgress,
                         QString path) {
            return PhotoReadingService::instance().runLedgerPhotoPipeline(
                std::move(sectorKey), std::move(onProgress), std::move(path));
        };
    if (!m_sector)
        m_sector = currentVoiceSector;
}

InvoiceReading LedgerPhotoInvoiceReader::linesOf(const OcrParseResult &result)
{
    InvoiceReading reading;
    reading.success = result.success;
    reading.error = result.error;
    // A failed or empty result still carries its success flag and error text, just without lines.
    // The check also guards first() below, which needs a non-empty list.
    if (!result.success || result.transactions.isEmpty())
        return reading;
    for (const OcrItem &item : result.transactions.first().items)
        reading.lines.append(
            { item.productName, item.quantity, item.unit, item.unitPrice, item.confidence });
    return reading;
}

QCoro::Task<InvoiceReading> LedgerPhotoInvoiceReader::read(QString photoPath, Progress onProgress)
{
    QString sector = m_sector();
    if (sector.isEmpty())
        sector = QStringLiteral("bakkal");
    auto reading = m_pipeline(
        std::move(sector),
        [onProgress](const OcrProgress &p) {
            // The caller may pass no progress callback, and calling an empty std::function would
            // throw.
            if (onProgress)
                onProgress({ p.message, p.fraction });
        },
        std::move(photoPath));
    const OcrParseResult result = co_await reading;
    co_return linesOf(result);
}

} // namespace kp
