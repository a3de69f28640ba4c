/*
 * Uploads one local image to object storage and answers with its public address or with a failure
 * that carries a message and a code. An upload first gives the action queue a chance to empty,
 * then checks the extension, the file's existence and its size, and only then calls the storage.
 * The process-wide service works through an adapter that looks up the backend client at each call,
 * so it keeps no pointer to a client that may be replaced.
 */
#include "backend_client/storage_service.h"

#include "backend_client/backend_client.h"
#include "core/exception_text.h"
#include "core/file_names.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QFileInfo>

#include <exception>

namespace kp {

namespace {

// The raw error text goes to the log, into the translated message and, on its own, into the
// failure's third argument.
StorageFailure uploadFailed(const QString &errorText)
{
    logError(QStringLiteral("❌ [STORAGE] Yükleme hatası: ") + errorText);
    return StorageFailure(translate(QStringLiteral("Dosya yüklenemedi: {0}"), { errorText }),
        QStringLiteral("upload_failed"), errorText);
}

QCoro::Task<void> drainQuietly(ActionQueueDrainer *drainer, qint64 timeoutMs)
{
    if (!drainer)
        co_return;
    try {
        co_await drainer->drain(timeoutMs);
    } catch (...) {
        // A drain reports its failure by raising; the upload goes on without it.
        logLine(QStringLiteral("⚠️ [STORAGE] Kuyruk boşaltılamadı (devam ediliyor): ")
            + exceptionText());
    }
}

} // namespace

QString mimeTypeOf(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

// This list, not mimeTypeOf, decides what is accepted: gif and pdf have a content type there but
// are refused here, while heic passes here and goes up as application/octet-stream.
bool isUploadableImageExtension(const QString &extension)
{
    static const QStringList allowed
        = { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
              QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif") };
    return allowed.contains(extension.toLower());
}

// Compares nothing: the caller has already found the file too large. For 5767168 bytes the
// division by 1048576 gives "5.5". The 5 in the message is written out, so a new kMaxUploadBytes
// needs a change here too.
StorageFailure checkUploadSize(qint64 sizeBytes)
{
    const QString megabytes = QString::number(double(sizeBytes) / (1024.0 * 1024.0), 'f', 1);
    return StorageFailure(
        translate(QStringLiteral("Dosya çok büyük ({0} MB). En fazla {1} MB yükleyebilirsiniz."),
            { megabytes, 5 }),
        QStringLiteral("file_too_large"));
}

StorageFailure invalidFileTypeFailure(const QString &extension)
{
    // Without an extension the second text would show a bare dot, so that case has its own
    // message.
    const QString message = extension.isEmpty()
        ? translate(QStringLiteral("Dosya tipi tanınmadı. Yalnızca görsel yükleyebilirsiniz."))
        : translate(QStringLiteral(".{0} dosyası yüklenemez. Yalnızca görsel yükleyebilirsiniz."),
            { extension });
    return StorageFailure(message, QStringLiteral("invalid_file_type"));
}

namespace {

class ClientObjectStorage : public ObjectStorage
{
public:
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        ObjectStorage *storage = dynamic_cast<ObjectStorage *>(&BackendClient::instance());
        if (!storage)
            co_return Failure(
                StorageFailure(translate(QStringLiteral("Sunucu adresi tanımlı değil")),
                    QStringLiteral("missing_supabase_url")));
        QCoro::Task<Result<void>> uploading = storage->upload(std::move(upload));
        Result<void> stored = co_await uploading;
        co_return stored;
    }
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        const auto *storage = dynamic_cast<const ObjectStorage *>(&BackendClient::instance());
        return storage ? storage->publicUrl(bucket, path) : QString();
    }
};

} // namespace

ObjectStorage &backendObjectStorage()
{
    static ClientObjectStorage storage;
    return storage;
}

StorageService &StorageService::shared()
{
    static StorageService service(backendObjectStorage());
    return service;
}

StorageService::StorageService(ObjectStorage &storage, ActionQueueDrainer *drainer)
    : m_storage(storage)
    , m_drainer(drainer)
{ }

// The strings are taken by value because the coroutine reads them again after it has been
// suspended, when references to a caller's temporaries could dangle.
QCoro::Task<Result<QString>> StorageService::uploadImage(
    QString bucket, QString filePath, QString path)
{
    logLine(QStringLiteral("📤 [STORAGE] Dosya yükleniyor: ") + bucket + QLatin1Char('/') + path);
    co_await drainQuietly(m_drainer, kDrainTimeoutMs);

    const QString extension = fileExtension(filePath);
    if (!isUploadableImageExtension(extension))
        co_return Failure(invalidFileTypeFailure(extension));

    const QFileInfo file(filePath);
    if (!file.isFile())
        co_return Failure(
            uploadFailed(translate(QStringLiteral("Dosya bulunamadı: {0}"), { file.fileName() })));
    // The limit itself is allowed: 5242880 bytes pass, 5242881 are refused.
    if (file.size() > kMaxUploadBytes)
        co_return Failure(checkUploadSize(file.size()));

    // A named request: g++ 12 destroys a braced temporary argument of a coroutine twice.
    StorageUpload request { bucket, path, filePath, mimeTypeOf(extension), QStringLiteral("3600"),
        true };
    const Result<void> stored = co_await m_storage.upload(std::move(request));
    // Only the message of the storage's failure is kept; its code is replaced, so
    // "missing_supabase_url" from the adapter leaves here as "upload_failed".
    if (stored.isFailure())
        co_return Failure(uploadFailed(stored.failure().message()));
    const QString url = m_storage.publicUrl(bucket, path);
    logLine(QStringLiteral("✅ [STORAGE] Yüklendi: ") + url);
    co_return Success(url);
}

} // namespace kp
