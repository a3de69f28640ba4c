/*
 * Turns a chosen picture into a smaller upright JPEG in the cache folder and reports the outcome
 * to QML. A pick enters at take(), which reduces the chooser's value to a local path and sends it
 * with a copy of the current limits to a worker thread. There compressPhoto() runs the checks,
 * decoding, scaling and writing, and turns exceptions into failures. The result returns to the
 * picker's own thread, where the busy flag is cleared before picked or failed is emitted.
 */
#include "ui/photo_picker.h"

#include "core/log.h"
#include "core/platform.h"
#include "core/translation_service.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace kp {

namespace {

// The empty path is what makes ok() false, so a failure needs no separate flag.
CompressedPhoto pickFailure(const QString &key, const QVariantList &arguments = {})
{
    return { QString(), translate(key, arguments) };
}

/// The picture on white, without an alpha channel: JPEG keeps none, and a transparent logo
/// would otherwise turn black.
QImage opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    // RGB32 has no alpha channel, and a new QImage starts with undefined pixels, so the white fill
    // must come before the drawing.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

// Goes from cheap file checks to decoding, so a missing, empty or oversized file is refused before
// its pixels are loaded. It may throw; compressPhoto() is the guard around it.
CompressedPhoto compressUnguarded(
    const QString &source, const PhotoCompression &compression, const QString &folder)
{
    const QFileInfo info(source);
    if (!info.isFile())
        return pickFailure(QStringLiteral("Fotoğraf dosyası bulunamadı"));
    if (info.size() == 0)
        return pickFailure(QStringLiteral("Fotoğraf dosyası boş"));
    if (info.size() > maxPickedPhotoBytes)
        return pickFailure(
            QStringLiteral("Fotoğraf çok büyük (en fazla 50 MB). Daha küçük bir fotoğraf seçin."));

    QImageReader reader(source);
    // Phones store a portrait photo lying on its side with an orientation mark; the reader
    // turns it upright while decoding, before anything is scaled.
    reader.setAutoTransform(true);
    // Asked before read() so that a file of another kind gets its own message, while a picture
    // that fails during decoding reports the reader's error.
    if (!reader.canRead())
        return pickFailure(
            QStringLiteral("Bu dosya bir fotoğraf değil. Bir JPEG ya da PNG fotoğraf seçin."));
    QImage image = reader.read();
    if (image.isNull())
        return pickFailure(QStringLiteral("Fotoğraf okunamadı: {0}"), { reader.errorString() });

    // A zero or negative limit counts as 1, which keeps the scaling target from being empty. With
    // both limits at 1024, a 4000 x 3000 picture becomes 1024 x 768, and an 800 x 600 one keeps
    // its size.
    const int maxWidth = qMax(1, compression.maxWidth);
    const int maxHeight = qMax(1, compression.maxHeight);
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = opaque(image);

    if (!QDir().mkpath(folder))
        return pickFailure(QStringLiteral("Fotoğraf kaydedilemedi: {0}"), { folder });
    // A fresh UUID names each file, so a new pick does not overwrite an earlier one that a form
    // may still be using.
    const QString target = QDir(folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    QImageWriter writer(target, "jpeg");
    // The picker's setters store any number, so the range is enforced here: 150 is written as 100
    // and 0 as 1.
    writer.setQuality(qBound(1, compression.quality, 100));
    if (!writer.write(image))
        return pickFailure(QStringLiteral("Fotoğraf kaydedilemedi: {0}"), { writer.errorString() });
    return { target, QString() };
}

} // namespace

QString pickedPhotoFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("picked_photos"));
}

CompressedPhoto compressPhoto(
    const QString &source, const PhotoCompression &compression, const QString &folder)
{
    // A picture too large for memory throws from the image code: it ends here as a failure.
    try {
        return compressUnguarded(source, compression, folder);
    } catch (const std::exception &e) {
        return pickFailure(
            QStringLiteral("Fotoğraf okunamadı: {0}"), { QString::fromUtf8(e.what()) });
    } catch (...) {
        return pickFailure(QStringLiteral("Fotoğraf okunamadı: {0}"), { QStringLiteral("?") });
    }
}

QFuture<CompressedPhoto> compressPhotoOnWorker(QString source, PhotoCompression compression)
{
    // Resolved on the calling thread and captured by value like the other arguments, so the worker
    // shares no variables with the caller.
    const QString folder = pickedPhotoFolder();
    return QtConcurrent::run(
        [source, compression, folder] { return compressPhoto(source, compression, folder); });
}

QString localPickedPath(const QVariant &picked)
{
    if (picked.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = picked.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = picked.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    if (text.contains(QLatin1String("://")))
        return QString();
    return text;
}

PhotoPicker::PhotoPicker(QObject *parent)
    : QObject(parent)
{ }

void PhotoPicker::setQuality(int quality)
{
    // An unchanged value emits nothing, which keeps QML bindings from being evaluated again for no
    // reason.
    if (quality == m_compression.quality)
        return;
    m_compression.quality = quality;
    Q_EMIT settingsChanged();
}

void PhotoPicker::setMaxWidth(int width)
{
    if (width == m_compression.maxWidth)
        return;
    m_compression.maxWidth = width;
    Q_EMIT settingsChanged();
}

void PhotoPicker::setMaxHeight(int height)
{
    if (height == m_compression.maxHeight)
        return;
    m_compression.maxHeight = height;
    Q_EMIT settingsChanged();
}

void PhotoPicker::setSourceName(const QString &name)
{
    if (name == m_sourceName)
        return;
    m_sourceName = name;
    Q_EMIT settingsChanged();
}

QString PhotoPicker::failureText(const QString &sourceName, const QString &reason)
{
    // The source's name is passed as it is: "Galeri" and "Kamera" stay Turkish.
    if (sourceName.isEmpty())
        return translate(QStringLiteral("Fotoğraf seçilemedi."));
    return translate(QStringLiteral("{0} hatası: {1}"), { sourceName, reason });
}

bool PhotoPicker::cameraAvailable()
{
    return isMobilePlatform();
}

void PhotoPicker::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PhotoPicker::take(const QVariant &file)
{
    const QString path = localPickedPath(file);
    // Both must be empty to count as cancelled. A web address also gives an empty path but still
    // has text, so it goes on and ends as a "not found" failure.
    if (path.isEmpty() && file.toString().isEmpty())
        return; // the chooser was closed without a choice
    setBusy(true);
    QPointer<PhotoPicker> self(this);
    QFuture<CompressedPhoto> working = compressPhotoOnWorker(path, m_compression);
    // The continuation runs on this thread; it hands over nothing once the picker is gone.
    working.then(this, [self](const CompressedPhoto &photo) {
        if (!self)
            return;
        self->setBusy(false);
        if (photo.ok()) {
            Q_EMIT self->picked(photo.path);
            return;
        }
        logError(QStringLiteral("Fotoğraf seçilemedi: ") + photo.error);
        // The source name is read now, not when the pick began. Without one the snack bar omits
        // the reason, which the log and the failed signal still carry.
        showErrorSnackBar(failureText(self->m_sourceName, photo.error));
        Q_EMIT self->failed(photo.error);
    });
}

} // namespace kp
