#pragma once

// One photographed ledger page, receipt or invoice to the backend's reading function and back
// as transactions. runLedgerPhotoPipeline does the whole trip: consent first, a check of the
// file (nothing is sent for a missing, empty, oversized or non-image file), enhancement on a
// worker (the photo as taken when that fails), the request with the sector, the language and
// the catalogue, one retry after a server error, a time-out or a lost connection, and progress
// reports. It never throws: every failure is a failure result with its text.
//
//   const OcrParseResult r = co_await PhotoReadingService::instance().runLedgerPhotoPipeline(
//       sector, [&](const OcrProgress &p) { ... }, path, catalogue);

#include "features/smart_entry/ocr_parse_result.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace kp {

class AiConsentStore;
class BackendClient;
class ProductRepository;

/// One product offered to the reader so it can match names and prices on the page.
struct ReadingCatalogueEntry
{
    QString name;
    /// Above 0.
    double salePrice = 0;
    bool operator==(const ReadingCatalogueEntry &) const = default;
};

/// A product row as the catalogue needs it, in the order of the active-products query (by name).
struct ReadingCatalogueProduct
{
    QString name;
    double salePrice = 0;
};

/// The first 300 products of the list, of those the ones priced above 0, in order.
QList<ReadingCatalogueEntry> catalogueForReading(
    const QList<ReadingCatalogueProduct> &activeByName);

/// The catalogue of a business for the reading: catalogueForReading over its active products
/// by name. An empty business id, or any failure to read them, gives the empty list. A null
/// repository uses the process-wide one.
QCoro::Task<QList<ReadingCatalogueEntry>> productCatalogForReading(
    QString businessId, std::shared_ptr<ProductRepository> repository = {});

using OcrProgressCallback = std::function<void(const OcrProgress &)>;

class PhotoReadingService
{
public:
    /// Each attempt waits this long for the reply.
    static constexpr int attemptTimeoutMs = 90'000;
    /// The pause before the second attempt.
    static constexpr int retryPauseMs = 1'000;

    /// Null arguments use the process-wide backend client and consent store.
    explicit PhotoReadingService(
        BackendClient *client = nullptr, AiConsentStore *consent = nullptr);

    static PhotoReadingService &instance();

    /// Where the reading function lives: the backend's address and its public key. The app's
    /// start-up sets them from the environment file; without them a reading fails before any
    /// request.
    void setEndpoint(const QUrl &baseUrl, const QString &anonKey);
    /// For tests: a shorter wait per attempt.
    void setAttemptTimeoutMs(int ms) { m_attemptTimeoutMs = ms; }

    /// The whole reading. The progress callback is called on this thread, step by step, also
    /// after its caller stopped waiting. Never throws.
    QCoro::Task<OcrParseResult> runLedgerPhotoPipeline(QString sector,
        OcrProgressCallback onProgress, QString photoPath,
        QList<ReadingCatalogueEntry> katalog = {});
    /// The reading of the provider: the same pipeline on the photo at photoPath.
    QCoro::Task<OcrParseResult> readLedgerPhoto(QString sector, QString photoPath,
        QList<ReadingCatalogueEntry> katalog, OcrProgressCallback onProgress);

    /// The request body: imageBase64, businessSector (upper case), language, then katalog
    /// only when not empty, in this order.
    static QByteArray requestBody(const QByteArray &photo, const QString &sector,
        const QString &language, const QList<ReadingCatalogueEntry> &katalog);

private:
    BackendClient *m_client;
    AiConsentStore *m_consent;
    QUrl m_baseUrl;
    QString m_anonKey;
    int m_attemptTimeoutMs = attemptTimeoutMs;
    QNetworkAccessManager m_network;
};

} // namespace kp
