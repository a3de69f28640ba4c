#pragma once

// The state of the photo capture screen ("/ocr/capture", "/ocr/stock-entry"): the one photo
// to read, whether a reading started here runs, and the texts that follow the app-wide
// SmartReadingProvider's mode. The reading itself runs on the provider, so it goes on when the
// user leaves; this holder dies with its screen and, once gone, reacts to nothing.
//
//   PhotoCaptureState { id: capture }
//   Component.onCompleted: capture.open(initialMode, imagePath)
//   AppButton { label: qsTr("Fotoğrafı İşle"); onClicked: capture.startReading() }
//   Connections { target: capture; function onReviewOpened() { Router.push("/ocr/review") } }

#include "features/smart_entry/photo_reading_service.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "ui/photo_picker.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class PhotoCaptureState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The app-wide reading holder this screen shows.
    Q_PROPERTY(kp::SmartReadingProvider *provider READ provider CONSTANT)
    /// The chosen photo as a local path; empty for none.
    Q_PROPERTY(QString photo READ photo NOTIFY photoChanged)
    /// The chosen photo as a file URL for an Image; empty for none.
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY photoChanged)
    /// A reading started here runs and its progress dialog is open: the source cards and the
    /// buttons are disabled.
    Q_PROPERTY(bool processing READ isProcessing NOTIFY processingChanged)
    /// A picked file is being made smaller.
    Q_PROPERTY(bool picking READ isPicking NOTIFY pickingChanged)
    /// "Fotoğraftan Veresiye" in sale mode, "Fatura/İrsaliye Tara" in stock-entry mode.
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    /// "VERESİYE SATIŞI TARAMA" or "STOK GİRİŞİ TARAMA".
    Q_PROPERTY(QString bandText READ bandText NOTIFY modeChanged)
    /// The tooltip of the mode switch: the mode it switches to.
    Q_PROPERTY(QString modeSwitchTip READ modeSwitchTip NOTIFY modeChanged)
    /// The ten sector keys of the sector picker, in their order.
    Q_PROPERTY(QStringList sectorKeys READ sectorKeys CONSTANT)
    /// Their translated labels, in the same order.
    Q_PROPERTY(QStringList sectorLabels READ sectorLabels NOTIFY modeChanged)
    /// False on the desktop: the only source is a file.
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)

public:
    struct Collaborators
    {
        /// The app-wide provider; null takes the root's.
        SmartReadingProvider *provider = nullptr;
        /// The current business's id and type; none without a business.
        std::function<std::optional<QString>()> businessId;
        std::function<std::optional<QString>()> businessType;
        /// The catalogue of a business for the reading.
        std::function<QCoro::Task<QList<ReadingCatalogueEntry>>(QString)> catalogue;
    };
    /// The root's provider, the current business and productCatalogForReading.
    static Collaborators defaultCollaborators();

    /// The capture screen's picker: quality 90, at most 2400 × 2400.
    static constexpr PhotoCompression pickCompression { 90, 2400, 2400 };

    explicit PhotoCaptureState(QObject *parent = nullptr);
    explicit PhotoCaptureState(Collaborators collaborators, QObject *parent = nullptr);

    SmartReadingProvider *provider() const { return m_provider; }
    const QString &photo() const { return m_photo; }
    QString photoUrl() const;
    bool isProcessing() const { return m_processing; }
    bool isPicking() const { return m_picking; }
    QString title() const;
    QString bandText() const;
    QString modeSwitchTip() const;
    static QStringList sectorKeys();
    static QStringList sectorLabels();
    static bool cameraAvailable();

    /// The translated display label of a sector key.
    Q_INVOKABLE static QString sectorLabel(const QString &key);
    /// The sector of a business type: exact matches of the lower-cased type only, "diger" for
    /// any other.
    static QString sectorForBusinessType(const QString &businessType);

    /// The screen opened: the preset mode ("stockEntry" or empty), the business's sector, then
    /// the route's photo ("imagePath", read once, never offered for cropping).
    Q_INVOKABLE void open(const QString &initialMode, const QVariant &imagePath);
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void chooseSector(const QString &key);
    /// A file from the chooser (a URL or a path): compressed, then cropAsked(path); on failure
    /// the error snack bar "Fotoğraf seçilemedi: {0}". An empty choice changes nothing.
    Q_INVOKABLE void takePickedFile(const QVariant &file);
    /// The answer to the crop question. The desktop has no crop editor: cropping keeps the
    /// whole photo.
    Q_INVOKABLE void usePhoto(const QString &path, bool crop);
    /// "Fotoğrafı Değiştir": back to no photo.
    Q_INVOKABLE void clearPhoto();
    /// One reading of the photo on the provider; nothing without a photo or while one runs.
    Q_INVOKABLE void startReading();
    /// "İptal" of the progress dialog: the controls are usable again, the reading runs on and
    /// its end is still acted on.
    Q_INVOKABLE void cancelProgress();
    /// The error dialog's "Manuel Giriş": leaves the error and opens the review.
    Q_INVOKABLE void enterManually();
    /// The error dialog's "Kapat": the reading is reset (mode back to sale).
    Q_INVOKABLE void closeError();

    /// The running start (tests).
    QCoro::Task<void> reading() { return runReading(); }

Q_SIGNALS:
    void photoChanged();
    void processingChanged();
    void pickingChanged();
    void modeChanged();
    /// Ask whether to crop the picked photo.
    void cropAsked(const QString &path);
    /// Open the progress dialog.
    void progressOpened();
    /// Close the progress dialog if it is open.
    void progressClosed();
    /// The reading gave records (or none, to type in): open "/ocr/review".
    void reviewOpened();
    /// The reading failed: show the error dialog with the provider's errorText.
    void readingFailed();
    /// A snack bar text for an error.
    void errorShown(const QString &message);

private:
    QCoro::Task<void> runReading();
    QCoro::Task<void> compressPicked(QString path);
    void setPhoto(const QString &path);
    void setProcessing(bool processing);

    Collaborators m_c;
    QPointer<SmartReadingProvider> m_provider;
    QString m_photo;
    bool m_processing = false;
    bool m_picking = false;
    bool m_argumentsRead = false;
    /// Counts the readings started here; only the latest one's end changes the screen.
    quint64 m_readingSerial = 0;
};

} // namespace kp
