/*
 * Turns one photo file into an OcrParseResult through an HTTP call to the backend, and builds the
 * list of priced products that can go with it. productCatalogForReading fetches the products and
 * catalogueForReading filters them; requestBody packs that list with the photo. The pipeline is
 * one coroutine whose steps run in a fixed order: consent, file check, enhancement, session,
 * address, at most two posts, then parsing of the reply. setEndpoint has to come before the first
 * reading, since the address and key it stores go into the requests.
 */
#include "features/smart_entry/photo_reading_service.h"

#include "backend_client/backend_client.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "database/rows/ordered_json.h"
#include "features/products/product_repository.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ai_services.h"
#include "features/smart_entry/ledger_text_rules.h"
#include "features/smart_entry/photo_enhancer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmapCache>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace kp {

namespace {

// Serves both as the query's limit and as the loop bound in catalogueForReading, so the two cannot
// drift apart.
constexpr qsizetype maxCatalogueProducts = 300;

/// The pipeline's own failures: the translated sentence a shop owner reads, never a type
/// name or a server's code (those go to the log).
QString ownFailure(const QString &key, const QVariantList &arguments = {})
{
    return translate(key, arguments);
}

// Gives the log a readable form of the server's error field, whatever JSON type it has. Each type
// needs its own branch because QJsonValue::toString returns an empty string for anything but a
// string.
QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

struct Attempt
{
    /// 0 when no reply came.
    int status = 0;
    QByteArray body;
    /// The error's text form when no reply came.
    QString error;
};

} // namespace

QList<ReadingCatalogueEntry> catalogueForReading(const QList<ReadingCatalogueProduct> &activeByName)
{
    QList<ReadingCatalogueEntry> out;
    // The bound counts positions in the input, not accepted entries: of 400 products with 50
    // unpriced among the first 300, 250 come out, and nothing after position 300 fills the gaps.
    for (qsizetype i = 0; i < activeByName.size() && i < maxCatalogueProducts; ++i)
        if (activeByName[i].salePrice > 0)
            out.append({ activeByName[i].name, activeByName[i].salePrice });
    return out;
}

QCoro::Task<QList<ReadingCatalogueEntry>> productCatalogForReading(
    QString businessId, std::shared_ptr<ProductRepository> repository)
{
    if (businessId.isEmpty())
        co_return {};
    if (!repository)
        repository = ProductRepository::instance();
    ProductQuery query;
    query.businessId = businessId;
    query.sort = ProductSortOption::nameAsc;
    // Only the first ones by name are offered, priced or not.
    query.limit = maxCatalogueProducts;
    auto reading = repository->getProducts(query);
    const Result<QVector<db::Product>> products = co_await reading;
    // A catalogue that cannot be read costs only the matching help, not the reading: the empty
    // list makes requestBody leave the katalog key out.
    if (products.isFailure()) {
        logLine(QStringLiteral("Okuma kataloğu alınamadı: ") + products.failure().message());
        co_return {};
    }
    QList<ReadingCatalogueProduct> byName;
    byName.reserve(products.value().size());
    for (const db::Product &p : products.value())
        byName.append({ p.name, p.salePrice });
    co_return catalogueForReading(byName);
}

// Null pointers are kept as they are and resolved anew in each run. Pointers that are passed in
// are not owned and must outlive the service.
PhotoReadingService::PhotoReadingService(BackendClient *client, AiConsentStore *consent)
    : m_client(client)
    , m_consent(consent)
{ }

PhotoReadingService &PhotoReadingService::instance()
{
    static PhotoReadingService service;
    return service;
}

// Call this before a reading starts: a run copies the address once but reads the key again for
// each attempt.
void PhotoReadingService::setEndpoint(const QUrl &baseUrl, const QString &anonKey)
{
    m_baseUrl = baseUrl;
    m_anonKey = anonKey;
}

QByteArray PhotoReadingService::requestBody(const QByteArray &photo, const QString &sector,
    const QString &language, const QList<ReadingCatalogueEntry> &katalog)
{
    db::OrderedJsonObject body;
    body.insert(QStringLiteral("imageBase64"),
        QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(photo.toBase64()));
    body.insert(QStringLiteral("businessSector"), sector.toUpper());
    body.insert(QStringLiteral("language"), language);
    if (!katalog.isEmpty()) {
        db::JsonArray entries;
        for (const ReadingCatalogueEntry &e : katalog) {
            db::OrderedJsonObject o;
            o.insert(QStringLiteral("ad"), e.name);
            o.insert(QStringLiteral("fiyat"), e.salePrice);
            entries.append(o);
        }
        body.insert(QStringLiteral("katalog"), entries);
    }
    return body.toJsonText().toUtf8();
}

QCoro::Task<OcrParseResult> PhotoReadingService::readLedgerPhoto(QString sector, QString photoPath,
    QList<ReadingCatalogueEntry> katalog, OcrProgressCallback onProgress)
{
    // The pipeline takes the callback before the path, unlike this method, so the arguments change
    // places here.
    auto run = runLedgerPhotoPipeline(
        std::move(sector), std::move(onProgress), std::move(photoPath), std::move(katalog));
    OcrParseResult result = co_await run;
    co_return result;
}

QCoro::Task<OcrParseResult> PhotoReadingService::runLedgerPhotoPipeline(QString sector,
    OcrProgressCallback onProgress, QString photoPath, QList<ReadingCatalogueEntry> katalog)
{
    QElapsedTimer stopwatch;
    // Starts before the consent question, so the duration reported at the end includes any wait
    // for the answer.
    stopwatch.start();
    const auto report = [&onProgress](const OcrProgress &p) {
        // Calling an empty std::function throws, so a caller without a callback is caught here.
        if (onProgress)
            onProgress(p);
    };
    // What the user reads is a sentence; the technical cause, when there is one, is logged
    // beside it.
    const auto fail = [&report](const QString &text, const QString &cause = {}) {
        // Each early exit of the pipeline returns through this helper, so the log, the progress
        // callback and the result carry the same sentence. A new exit should do the same, or the
        // progress display never learns that the run ended.
        logError(QStringLiteral("❌ Fotoğraf okuma hatası: ") + text
            + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + u')'));
        report(OcrProgress::failed(text));
        return OcrParseResult::failure(text);
    };

    AiConsentStore &consent = m_consent ? *m_consent : AiConsentStore::instance();
    auto asked = consent.requestConsent();
    switch (co_await asked) {
    case AiConsentAnswer::allowed:
        break;
    case AiConsentAnswer::notSetUp:
        co_return fail(AiServiceTexts::notSetUpText());
    case AiConsentAnswer::notLearned:
        co_return fail(AiServiceTexts::notLearnedText());
    case AiConsentAnswer::refused:
        co_return fail(ownFailure(QStringLiteral("Yapay zeka izni verilmedi")));
    }

    // A file that is missing, empty, over 50 MiB or no image is refused here, before it is
    // enhanced or sent.
    if (const std::optional<QString> problem = photoFileProblem(photoPath))
        co_return fail(*problem);

    report(OcrProgress::enhancing());
    auto enhancing = PhotoEnhancer::instance().enhanceImage(photoPath);
    const EnhancedImage enhanced = co_await enhancing;
    QByteArray photo;
    if (enhanced.bytes) {
        photo = *enhanced.bytes;
    } else {
        logLine(QStringLiteral("Fotoğraf iyileştirilemedi, olduğu gibi gönderiliyor: ")
            + enhanced.error.value_or(QString()));
        // The file is opened afresh and tested again, because it may have gone since
        // photoFileProblem looked at it.
        QFile file(photoPath);
        if (!file.open(QIODevice::ReadOnly))
            co_return fail(
                ownFailure(QStringLiteral("Fotoğraf dosyası okunamadı")), file.errorString());
        photo = file.readAll();
    }
    report(OcrProgress::preparing());

    BackendClient &client = m_client ? *m_client : BackendClient::instance();
    // This copy of the session supplies the token for both attempts.
    const std::optional<BackendSession> session = client.currentSession();
    if (!session || session->accessToken.isEmpty())
        co_return fail(ownFailure(
            QStringLiteral("Fotoğraftan okuma için oturum gerekli. Lütfen tekrar giriş yapın.")));

    report(OcrProgress::analysing());
    if (!m_baseUrl.isValid() || m_baseUrl.isEmpty())
        co_return fail(AiServiceTexts::notSetUpText(), QStringLiteral("no server address"));
    QUrl url = m_baseUrl;
    // Drops one trailing slash so the joined path has no double one: a base path of /api/ or /api
    // both give /api/functions/v1/parse-ledger-text-advanced.
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
        + QStringLiteral("/functions/v1/parse-ledger-text-advanced"));
    // Built once before the loop, so a retry posts exactly the same bytes.
    const QByteArray body
        = requestBody(photo, sector, voiceLanguageCode(currentVoiceLanguage()), katalog);
    photo.clear();

    std::optional<Attempt> finalReply;
    QString lastError;
    QString lastCause;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (m_anonKey.isEmpty()) {
            lastError = AiServiceTexts::notSetUpText();
            lastCause = QStringLiteral("no public key");
        } else {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
            request.setRawHeader("apikey", m_anonKey.toUtf8());
            // Qt applies this limit to silence on the connection, not to the total time: bytes
            // moving in either direction restart it.
            request.setTransferTimeout(m_attemptTimeoutMs);
            QNetworkReply *reply = m_network.post(request, body);
            co_await reply;
            // The deletion waits for the event loop, so reply stays usable below only while
            // nothing suspends. Keep any new co_await after the last use of reply.
            reply->deleteLater();
            Attempt a;
            // Without an HTTP answer the attribute is an invalid QVariant, which toInt turns into
            // 0.
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (a.status > 0) {
                a.body = reply->readAll();
                // Only a 5xx on the first attempt is worth repeating. A 401 ends the loop at once,
                // while a 503 followed by a 200 yields the 200.
                if (a.status < 500 || attempt == 2) {
                    finalReply = a;
                    break;
                }
                finalReply = a; // a 5xx stays final when the second attempt gets no reply
            } else if (reply->error() == QNetworkReply::OperationCanceledError
                || reply->error() == QNetworkReply::TimeoutError) {
                // Qt reports an expired transfer timeout as a cancelled operation, which is why
                // that code counts as a time-out here.
                lastError = ownFailure(
                    QStringLiteral("İşlem zaman aşımına uğradı. İnternet bağlantınızı kontrol edip "
                                   "tekrar deneyin veya bilgileri manuel girin."));
                // Dividing by 1000.0 keeps fractions: 90000 gives 90 and 1500 gives 1.5.
                lastCause = QStringLiteral("no reply in %1 s").arg(m_attemptTimeoutMs / 1000.0);
            } else {
                lastError = ownFailure(QStringLiteral(
                    "Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin."));
                lastCause = reply->errorString();
            }
        }
        if (attempt == 1) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(retryPauseMs));
            co_await pause;
        }
    }
    // Reached without a reply only if neither attempt got a status. After a 503 and then a
    // time-out, finalReply still holds the 503 and lastError is ignored.
    if (!finalReply)
        co_return fail(lastError, lastCause);
    // Any status but 200 is a failure, other 2xx codes included. The body goes in with the last
    // arg call, so percent signs in it are not taken for placeholders, and its first 300 bytes are
    // enough for the log.
    if (finalReply->status != 200)
        co_return fail(
            ownFailure(QStringLiteral("Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.")),
            QStringLiteral("status %1: %2")
                .arg(finalReply->status)
                .arg(QString::fromUtf8(finalReply->body.left(300))));

    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(finalReply->body, &parseError);
    // A 200 can still carry a failure in its error field. Any value but null counts, even false or
    // an empty string. Text that is not a JSON object skips this check and goes straight to
    // ocrParseResultFromJsonText.
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull())
            co_return fail(ownFailure(QStringLiteral(
                               "Sunucu fotoğrafı okuyamadı. Biraz sonra tekrar deneyin.")),
                valueText(error));
    }
    const Result<OcrParseResult> read = ocrParseResultFromJsonText(finalReply->body);
    if (read.isFailure())
        co_return fail(
            ownFailure(QStringLiteral("Sunucunun yanıtı okunamadı. Biraz sonra tekrar deneyin.")),
            read.failure().message());
    report(OcrProgress::completed(read.value().itemCount(), stopwatch.elapsed()));
    // The photo and its previews took much memory: give it back now the reading is done.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QPixmapCache::clear();
    co_return read.value();
}

} // namespace kp
