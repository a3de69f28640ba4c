/*
 * Copies chosen product photos into a folder per business under the app's data location, and later
 * tells whether a file URL points at such a copy. Writing and checking both derive the place from
 * photoFolder, so a root set through setRootFolder affects both; it should be set before photos
 * are kept.
 */
#include "features/products/product_image_files.h"

#include "backend_client/storage_service.h"
#include "core/translation_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace kp {

namespace {
QString &rootOverride()
{
    static QString folder;
    return folder;
}

QString localPath(const QString &file)
{
    // A plain path has no file scheme and is returned as it is.
    const QUrl url(file);
    return url.isLocalFile() ? url.toLocalFile() : file;
}

QString photoFolder()
{
    const QString root = rootOverride().isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : rootOverride();
    return root + QStringLiteral("/product-images");
}
} // namespace

void ProductImageFiles::setRootFolder(const QString &folder)
{
    rootOverride() = folder;
}

Result<QString> ProductImageFiles::keep(
    const QString &businessId, const QString &file, const QString &stem)
{
    const QFileInfo source(localPath(file));
    const QString extension = source.suffix().toLower();
    if (!isUploadableImageExtension(extension))
        return Failure(invalidFileTypeFailure(extension));
    // A missing file reports size 0 and passes here; the exists() test below catches it.
    if (source.size() > StorageService::kMaxUploadBytes)
        return Failure(checkUploadSize(source.size()));
    const QString folder = photoFolder() + QLatin1Char('/') + businessId;
    const QString target = folder + QLatin1Char('/') + stem + QLatin1Char('.') + extension;
    // The order matters: the source is confirmed before an older photo of the same name is
    // removed, and that removal is needed because QFile::copy does not overwrite.
    if (!QDir().mkpath(folder) || !source.exists()
        || (QFile::exists(target) && !QFile::remove(target))
        || !QFile::copy(source.absoluteFilePath(), target))
        return Failure(StorageFailure(
            translate(QStringLiteral("Resim kaydedilemedi")), QStringLiteral("upload_failed")));
    return Success(QUrl::fromLocalFile(target).toString());
}

QString ProductImageFiles::folderUrl()
{
    return QUrl::fromLocalFile(photoFolder()).toString() + QLatin1Char('/');
}

QString ProductImageFiles::keptFilePath(const QString &fileUrl)
{
    const QUrl url(fileUrl);
    if (!url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    // Canonical paths resolve links and "..", so the prefix test compares real locations; a path
    // that does not exist comes back empty and is refused. The added slash keeps a sibling such as
    // "product-images-old" from matching.
    const QString folder = QFileInfo(photoFolder()).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty() || file.isSymLink() || !file.isFile()
        || !path.startsWith(folder + QLatin1Char('/')))
        return {};
    return path;
}

} // namespace kp
