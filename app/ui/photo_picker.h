#pragma once

// The compressed pick: a picture the user chose (on the desktop, with the system's file
// chooser) is read upright by its EXIF orientation, scaled down to fit the caller's limits and
// written as a JPEG of the caller's quality to the app's cache; the form or the reading takes
// that smaller file. The work runs on a worker thread, and nothing of it throws past the
// boundary: a picture that cannot be read or written ends as a failure with its reason, which
// the caller shows ("Fotoğraf seçilemedi.").
//
//   PhotoPicker { id: picker; onPicked: path => form.choosePhoto(path) }
//   FileDialog { onAccepted: picker.take(selectedFile) }
//
//   QFuture<CompressedPhoto> f = compressPhotoOnWorker(path, { 85, 2400, 2400 });

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// How a picked picture is made smaller.
struct PhotoCompression
{
    /// JPEG quality, 1 to 100.
    int quality = 85;
    int maxWidth = 1024;
    int maxHeight = 1024;
};

/// A compressed picture: the new file, or why there is none.
struct CompressedPhoto
{
    /// The JPEG written; empty on failure.
    QString path {};
    /// The reason, translated; empty on success.
    QString error {};
    bool ok() const { return !path.isEmpty(); }
};

/// The largest picture file the pick reads, and the photo reading accepts: 50 MiB (exactly
/// 50 MiB is accepted).
inline constexpr qint64 maxPickedPhotoBytes = 52'428'800;

/// Where compressed picks are written: "picked_photos" in the app's cache folder.
QString pickedPhotoFolder();

/// Reads the picture at `source` upright (EXIF orientation applied while decoding), scales it
/// down, never up, to fit the limits with its proportions kept, lays a transparent picture on
/// white and writes it as a JPEG into `folder` under a new name. Runs on the calling thread;
/// never throws.
CompressedPhoto compressPhoto(
    const QString &source, const PhotoCompression &compression, const QString &folder);

/// compressPhoto on a worker thread, into pickedPhotoFolder().
QFuture<CompressedPhoto> compressPhotoOnWorker(QString source, PhotoCompression compression);

/// A local path from what a file chooser gives: a file URL, its text or a plain path. Empty for
/// anything that names no local file.
QString localPickedPath(const QVariant &picked);

/// The compressed pick for QML: hand it the chooser's file, hear back the smaller file.
class PhotoPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// JPEG quality of the written picture; 85 unless the caller says otherwise.
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY settingsChanged)
    /// The largest width and height of the written picture; 1024 unless set.
    Q_PROPERTY(int maxWidth READ maxWidth WRITE setMaxWidth NOTIFY settingsChanged)
    Q_PROPERTY(int maxHeight READ maxHeight WRITE setMaxHeight NOTIFY settingsChanged)
    /// A picture is being compressed.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    /// The source named in a failure's snack bar: with a name ("Galeri") it reads "Galeri
    /// hatası: <reason>", without one "Fotoğraf seçilemedi.".
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName NOTIFY settingsChanged)
    /// False on the desktop: there is no camera to take a photo with, only files.
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
public:
    explicit PhotoPicker(QObject *parent = nullptr);

    int quality() const { return m_compression.quality; }
    void setQuality(int quality);
    int maxWidth() const { return m_compression.maxWidth; }
    void setMaxWidth(int width);
    int maxHeight() const { return m_compression.maxHeight; }
    void setMaxHeight(int height);
    const QString &sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name);
    bool isBusy() const { return m_busy; }
    /// The snack bar text of a failed pick from the named source (none: the generic text).
    static QString failureText(const QString &sourceName, const QString &reason);
    static bool cameraAvailable();

    /// Compresses the chosen file (a URL or a path); then picked or failed. Nothing for an
    /// empty choice (the chooser was cancelled). Failures are logged and shown as the error
    /// snack bar of failureText.
    Q_INVOKABLE void take(const QVariant &file);

Q_SIGNALS:
    void settingsChanged();
    void busyChanged();
    /// The compressed picture, a local path.
    void picked(const QString &path);
    /// The pick failed; the reason, translated (the snack bar is shown already).
    void failed(const QString &reason);

private:
    void setBusy(bool busy);

    PhotoCompression m_compression {};
    QString m_sourceName;
    bool m_busy = false;
};

} // namespace kp
