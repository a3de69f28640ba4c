/*
 * Uploads locally kept product photos and puts their public addresses into the product rows.
 * publish handles one photo for a caller that stores the returned address itself, while nudge
 * starts background passes over the rows already waiting. Both paths share upload and a single
 * retry timer, which leads back to nudge. The coroutines can resume after this object is gone, so
 * they check a QPointer before touching members again.
 */
#include "features/products/product_photo_uploads.h"

#include "backend_client/backend_client.h"
#include "backend_client/storage_service.h"
#include "core/background_task.h"
#include "core/log.h"
#include "features/products/product_image_files.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

namespace kp {

namespace {
std::shared_ptr<ProductPhotoUploads> &sharedUploads()
{
    // The system clock is made first, so at exit it outlives the queue, which cancels its
    // retry on it.
    Clock::system();
    static std::shared_ptr<ProductPhotoUploads> uploads;
    return uploads;
}
} // namespace

ProductPhotoUploads::ProductPhotoUploads()
    : ProductPhotoUploads(Collaborators {})
{ }

// The repository is built from m_c, so m_c must stay declared before it. The clock is dereferenced
// here and must not be null.
ProductPhotoUploads::ProductPhotoUploads(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_repository(m_c.database, *m_c.clock)
{
    // The backup is fixed at construction, whereas the default session and storage are looked up
    // at each use.
    if (!m_c.backup)
        m_c.backup = BackupUploader::instance();
}

ProductPhotoUploads::~ProductPhotoUploads()
{
    disarmRetry();
}

std::shared_ptr<ProductPhotoUploads> ProductPhotoUploads::instance()
{
    if (!sharedUploads())
        sharedUploads() = std::make_shared<ProductPhotoUploads>();
    return sharedUploads();
}

void ProductPhotoUploads::setInstance(std::shared_ptr<ProductPhotoUploads> uploads)
{
    sharedUploads() = std::move(uploads);
}

bool ProductPhotoUploads::signedIn() const
{
    return m_c.signedIn ? m_c.signedIn() : BackendClient::instance().isSignedIn();
}

StorageService &ProductPhotoUploads::storage() const
{
    return m_c.storage ? *m_c.storage : StorageService::shared();
}

// Gives the public address, or nullopt for both a missing copy and a refused upload; callers only
// need to know that the photo did not go up. Business "b1" with the copy "1700_new.jpg" is stored
// as "b1/1700_new.jpg".
QCoro::Task<std::optional<QString>> ProductPhotoUploads::upload(
    QString businessId, QString localUrl)
{
    // An empty path means the address names no regular file in the photo folder, so nothing
    // outside it is sent.
    const QString path = ProductImageFiles::keptFilePath(localUrl);
    if (path.isEmpty()) {
        logLine(QStringLiteral("⚠️ [FOTO] Yüklenecek dosya bulunamadı: ") + localUrl);
        co_return std::nullopt;
    }
    const QString name = businessId + QLatin1Char('/') + QFileInfo(path).fileName();
    QCoro::Task<Result<QString>> uploading
        = storage().uploadImage(QString::fromLatin1(kBucket), path, name);
    const Result<QString> uploaded = co_await uploading;
    if (uploaded.isFailure()) {
        logLine(QStringLiteral("⚠️ [FOTO] Yükleme bekliyor: ") + uploaded.failure().message());
        co_return std::nullopt;
    }
    co_return uploaded.value();
}

// Writes no product row itself: the caller has to save the returned address, because on success
// the local copy is removed.
QCoro::Task<QString> ProductPhotoUploads::publish(QString businessId, QString localUrl)
{
    // An account-less shop keeps the photo here; the account's arrival uploads it.
    if (!signedIn())
        co_return localUrl;
    QPointer<ProductPhotoUploads> self(this);
    QCoro::Task<std::optional<QString>> uploading = upload(businessId, localUrl);
    const std::optional<QString> address = co_await uploading;
    if (!address) {
        if (self)
            self->armRetry();
        co_return localUrl;
    }
    // The product will hold the public address: the copy has served.
    QFile::remove(ProductImageFiles::keptFilePath(localUrl));
    co_return *address;
}

QCoro::Task<int> ProductPhotoUploads::uploadWaiting()
{
    if (!signedIn())
        co_return 0;
    QPointer<ProductPhotoUploads> self(this);
    QCoro::Task<Result<QVector<WaitingProductPhoto>>> listing
        = m_repository.waitingPhotos(ProductImageFiles::folderUrl());
    const Result<QVector<WaitingProductPhoto>> waiting = co_await listing;
    if (!self)
        co_return 0;
    // An unreadable list says nothing about what waits, so the pass is tried again later.
    if (waiting.isFailure()) {
        armRetry();
        co_return 0;
    }
    int replaced = 0;
    bool failed = false;
    QSet<QString> businesses;
    for (const WaitingProductPhoto &photo : waiting.value()) {
        if (ProductImageFiles::keptFilePath(photo.localUrl).isEmpty())
            continue; // the copy is gone: nothing here can ever go up
        QCoro::Task<std::optional<QString>> uploading = upload(photo.businessId, photo.localUrl);
        const std::optional<QString> address = co_await uploading;
        if (!self)
            co_return replaced;
        // Leaving the loop rather than the function keeps the photos already replaced: their count
        // and their backups are still handled below.
        if (!address) {
            failed = true;
            break;
        }
        QCoro::Task<Result<bool>> replacing
            = m_repository.replaceLocalPhoto(photo.productId, photo.localUrl, *address);
        const Result<bool> changed = co_await replacing;
        if (!self)
            co_return replaced;
        if (changed.isFailure()) {
            failed = true;
            break;
        }
        // The file goes only after the row holds the public address; removed earlier, a failed
        // write would leave the row naming a file that no longer exists. When the product's photo
        // changed meanwhile, nothing is counted and the copy stays.
        if (changed.value()) {
            ++replaced;
            businesses.insert(photo.businessId);
            QFile::remove(ProductImageFiles::keptFilePath(photo.localUrl));
        }
    }
    // A full page may hide more behind it: the next pass comes soon.
    if (failed || waiting.value().size() >= ProductPhotoRepository::kPassLimit)
        armRetry();
    else
        disarmRetry();
    // One backup runs per business, however many of its photos were replaced: seven photos of one
    // shop start one run.
    for (const QString &businessId : std::as_const(businesses))
        startInBackground(runBackup(m_c.backup, businessId,
                              { QStringLiteral("☁️ Ürün fotoğrafı yedekleniyor: "),
                                  QStringLiteral("✅ Ürün fotoğrafı yedeklendi") }),
            QStringLiteral("⚠️ Ürün fotoğrafı yedeklenemedi: "));
    co_return replaced;
}

// Several nudges during a running pass merge into one further pass, since they only set a flag.
void ProductPhotoUploads::nudge()
{
    if (m_running) {
        m_again = true;
        return;
    }
    startInBackground(runPasses(), QStringLiteral("⚠️ [FOTO] Fotoğraflar yüklenemedi: "));
}

QCoro::Task<void> ProductPhotoUploads::runPasses()
{
    QPointer<ProductPhotoUploads> self(this);
    m_running = true;
    // However the pass ends, the next nudge may start one.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_running = false;
    });
    int uploaded = 0;
    do {
        // Cleared before the pass, so a nudge that arrives while it runs is noticed afterwards and
        // the rows are read again. Clearing it after the pass would lose that nudge.
        m_again = false;
        QCoro::Task<int> pass = uploadWaiting();
        uploaded = co_await pass;
        if (!self)
            co_return;
    } while (m_again);
    m_running = false;
    emit passFinished(uploaded);
}

// Leaves an armed timer alone, so repeated failures neither postpone it nor double the wait.
// Successive retries wait 30, 60, 120, 240, 480 and 960 s, then 1800 s, where the cap replaces
// 1920.
void ProductPhotoUploads::armRetry()
{
    if (m_retry)
        return;
    m_retryDelayMs = m_nextRetryMs;
    m_nextRetryMs = std::min(m_nextRetryMs * 2, kLastRetryMs);
    const qint64 delay = m_retryDelayMs;
    QPointer<ProductPhotoUploads> self(this);
    m_retry = m_c.clock->schedule(delay, [self] {
        if (!self)
            return;
        // Cleared before the nudge, because armRetry returns early while a timer is held and the
        // new pass could not arm the next one.
        self->m_retry.reset();
        self->nudge();
    });
}

// Also starts the backoff over, so the next failure waits 30 s again.
void ProductPhotoUploads::disarmRetry()
{
    if (m_retry)
        m_c.clock->cancel(*m_retry);
    m_retry.reset();
    m_nextRetryMs = kFirstRetryMs;
}

} // namespace kp
