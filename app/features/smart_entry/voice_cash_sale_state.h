#pragma once

// The state of the spoken cash sale screen: record a sale, see the products understood, queue
// it, and at the end of the day save every queued sale as a cash sale. All rules live here so
// the screen only binds; what it needs of the business (its id, sector, user and catalogue) and
// the cash sale writer are handed in, so tests run it over a fake microphone and a real ledger.
//
//   VoiceCashSaleState state(ports);
//   co_await state.toggleRecording();   // starts
//   co_await state.toggleRecording();   // stops, transcribes, recognises
//   state.addToQueue();
//   co_await state.saveQueuedSales();

#include "features/smart_entry/voice_cash_sale_queue.h"
#include "features/smart_entry/voice_parse_result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AudioCaptureDevice;
class Clock;
class IdSource;
class TranscriptionService;
class VoiceLedgerParser;
class VoiceRecorder;

class VoiceCashSaleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// This computer can record: false where the program has no recording seam (the screen
    /// says so instead of offering the microphone).
    Q_PROPERTY(bool recordingAvailable READ recordingAvailable CONSTANT)
    /// The microphone permission was granted; the button ignores taps until then.
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY permissionChanged)
    /// The permission answer is in (before it, the button reads "Ses servisi başlatılıyor...").
    Q_PROPERTY(bool ready READ isReady NOTIFY permissionChanged)
    /// The text under the microphone button.
    Q_PROPERTY(QString microphoneText READ microphoneText NOTIFY permissionChanged)
    /// The recognised lines, one map each: quantityText, name, priceText, totalText.
    Q_PROPERTY(QVariantList itemRows READ itemRows NOTIFY itemsChanged)
    /// "Toplam: {0}" of the recognised lines.
    Q_PROPERTY(QString itemsTotalText READ itemsTotalText NOTIFY itemsChanged)
    /// The queued sales, one map each: id, countText, names, timeText, totalText.
    Q_PROPERTY(QVariantList queueRows READ queueRows NOTIFY queueChanged)
    /// "{0} satış bekliyor".
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY queueChanged)
    /// A recording runs.
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    /// Transcription, recognition or a save run is in progress: the screen shows its progress.
    Q_PROPERTY(bool processing READ isProcessing NOTIFY processingChanged)
    /// The text of the last recording, shown as plain text.
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    /// The error card's message; empty for none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// The recognised lines are on screen.
    Q_PROPERTY(bool showingItems READ showingItems NOTIFY itemsChanged)
    /// The number of sales waiting in the queue (the cart's badge).
    Q_PROPERTY(int queuedCount READ queuedCount NOTIFY queueChanged)
public:
    struct Ports
    {
        std::shared_ptr<AudioCaptureDevice> microphone {};
        Clock *clock = nullptr;
        IdSource *ids = nullptr;
        TranscriptionService *transcription = nullptr;
        VoiceLedgerParser *parser = nullptr;
        /// The current business, none when no business is chosen.
        std::function<std::optional<QString>()> businessId {};
        std::function<QString()> sector {};
        std::function<QString()> userId {};
        std::function<QCoro::Task<QList<CatalogueProduct>>()> catalogue {};
        VoiceCashSaleQueue::Writer writeCashSale {};
    };

    /// The screen's state over the app's business, catalogue, cash sale writer and recording
    /// seam.
    explicit VoiceCashSaleState(QObject *parent = nullptr);
    explicit VoiceCashSaleState(Ports ports, QObject *parent = nullptr);

    /// The ports of the running program (the current business, the signed-in user, the
    /// catalogue, the cash sale writer and, where this computer records, the microphone).
    static Ports appPorts();
    ~VoiceCashSaleState() override;

    bool recordingAvailable() const { return m_ports.microphone != nullptr; }
    bool hasPermission() const { return m_permission; }
    bool isReady() const { return m_permissionAnswered; }
    QString microphoneText() const;
    QVariantList itemRows() const;
    QString itemsTotalText() const;
    QVariantList queueRows() const;
    QString waitingText() const;
    bool isRecording() const;
    bool isProcessing() const { return m_processing; }
    QString transcript() const { return m_transcript; }
    QString errorMessage() const { return m_error; }
    bool showingItems() const { return !m_items.isEmpty(); }
    int queuedCount() const { return int(m_queue.sales().size()); }
    const QList<VoiceParsedItem> &items() const { return m_items; }
    const VoiceCashSaleQueue &queue() const { return m_queue; }

    /// Opening: asks for the microphone permission and says when it is refused.
    QCoro::Task<void> start();
    /// The screen's actions: each runs its step in the background.
    Q_INVOKABLE void open();
    Q_INVOKABLE void tapMicrophone();
    Q_INVOKABLE void recognize();
    Q_INVOKABLE void saveAll();

    /// Starts a recording, or stops it, transcribes it and recognises its products.
    QCoro::Task<void> toggleRecording();
    /// Reads the transcript into lines (the AI function, else the rules).
    QCoro::Task<void> recognizeProducts();
    /// Queues the recognised lines as one sale.
    Q_INVOKABLE void addToQueue();
    /// Leaves the recognised lines; the transcript stays.
    Q_INVOKABLE void cancelItems();
    /// Takes a queued sale off the queue.
    Q_INVOKABLE void removeQueued(const QString &id);
    /// Saves the queue as cash sales.
    QCoro::Task<void> saveQueuedSales();

Q_SIGNALS:
    void recordingChanged();
    void processingChanged();
    void transcriptChanged();
    void errorMessageChanged();
    void itemsChanged();
    void queueChanged();
    void permissionChanged();
    /// A message for the snack bar.
    void errorShown(const QString &message);
    void successShown(const QString &message);
    /// Spoken products of the save run that are not in the catalogue (each once).
    void uncataloguedShown(const QStringList &names);

private:
    void setProcessing(bool processing);
    void setTranscript(const QString &text);
    void setError(const QString &message);
    void setItems(QList<VoiceParsedItem> items);

    Ports m_ports;
    std::unique_ptr<VoiceRecorder> m_recorder;
    VoiceCashSaleQueue m_queue;
    QList<VoiceParsedItem> m_items;
    QString m_transcript;
    QString m_error;
    bool m_processing = false;
    bool m_permission = false;
    bool m_permissionAnswered = false;
};

} // namespace kp
