#pragma once

// Uploads of product photos and business logos to the backend's object storage. Every check
// that can refuse a file (type, size) runs before anything is sent, and every outcome is a
// result: a StorageFailure with a clear Turkish message, never an exception.

#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

/// One object to store.
struct StorageUpload
{
    QString bucket;
    QString path;
    QString filePath; // the local file
    QString contentType;
    QString cacheControl;
    bool overwrite = true;
};

/// The backend's object storage. A failed upload gives a failure whose message is the error's
/// text; the real client comes with the backend client, tests use a fake.
class ObjectStorage
{
public:
    virtual ~ObjectStorage() = default;
    virtual QCoro::Task<Result<void>> upload(StorageUpload upload) = 0;
    /// The public address of a stored object.
    virtual QString publicUrl(const QString &bucket, const QString &path) const = 0;
};

/// Empties the queued-action upload before a file goes up, so the rows the file belongs to
/// reach the backend first. May throw; an upload never stops for it.
class ActionQueueDrainer
{
public:
    virtual ~ActionQueueDrainer() = default;
    /// Runs the queue until it is empty, makes no progress or the time is up.
    virtual QCoro::Task<void> drain(qint64 timeoutMs) = 0;
};

class StorageService
{
public:
    static constexpr qint64 kMaxUploadBytes = 5 * 1024 * 1024;
    static constexpr qint64 kDrainTimeoutMs = 5000;

    /// The drainer is optional (no queue before the sync engine starts).
    explicit StorageService(ObjectStorage &storage, ActionQueueDrainer *drainer = nullptr);
    /// The process-wide service over backendObjectStorage().
    static StorageService &shared();

    /// Uploads an image file (jpg, jpeg, png, webp, heic, heif; at most 5 MB) to bucket/path
    /// and gives its public address. Refused files: "invalid_file_type" or "file_too_large";
    /// any other error is logged and gives "upload_failed".
    QCoro::Task<Result<QString>> uploadImage(QString bucket, QString filePath, QString path);

private:
    ObjectStorage &m_storage;
    ActionQueueDrainer *m_drainer;
};

/// The object storage of the process-wide backend client, whichever is installed when an
/// upload starts; while the client has no storage (no backend configured) an upload fails with
/// "missing_supabase_url".
ObjectStorage &backendObjectStorage();

/// The content type stored for a file extension (compared in lower case); anything unknown,
/// also heic and heif, is "application/octet-stream".
QString mimeTypeOf(const QString &extension);

/// Whether the extension (any case) is one of the image types the app uploads.
bool isUploadableImageExtension(const QString &extension);

/// The failure for a file of this many bytes that is too large: "Dosya çok büyük (6.0 MB). En
/// fazla 5 MB yükleyebilirsiniz.", code "file_too_large".
StorageFailure checkUploadSize(qint64 sizeBytes);

/// The failure for a refused file type, code "invalid_file_type".
StorageFailure invalidFileTypeFailure(const QString &extension);

} // namespace kp
