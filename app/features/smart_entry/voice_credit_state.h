#pragma once

// The state of the voice credit screen: one spoken sentence (the customer's name, then each
// item's quantity, product and price) recorded, or an audio file picked, sent for its text and
// lines, and handed to the review, which writes it. The screen only binds; the microphone, the
// clock, the transcription and parsing services and the sector are handed in, so tests run the
// whole flow over a fake device and scripted replies.
//
//   VoiceCreditState state(ports);
//   co_await state.open();              // asks the microphone permission
//   co_await state.toggleRecording();   // starts
//   co_await state.toggleRecording();   // stops, transcribes, parses: navigate(review, ...)
//   state.reviewAnswered(true);         // the review saved: closeRequested(true)
//
// Every flow (a recording processed, "BİTİR", a file import) takes a new generation number; an
// answer that arrives for an older generation, or after the screen closed, changes nothing.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AudioCaptureDevice;
class Clock;
class TranscriptionService;
class VoiceLedgerParser;
class VoiceRecorder;
struct VoiceParseResult;

class VoiceCreditState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// Order mode: the title is "Sesli Sipariş" and the review writes an order.
    Q_PROPERTY(bool asOrder READ asOrder WRITE setAsOrder NOTIFY modeChanged)
    /// Start a recording as soon as the permission is confirmed.
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    /// This computer can record; without it the screen says so and offers the file import.
    Q_PROPERTY(bool recordingAvailable READ recordingAvailable CONSTANT)
    /// The microphone permission is confirmed; the record controls are disabled until then.
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY permissionChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    /// Transcription, parsing or the review runs: the body shows only the processing view.
    Q_PROPERTY(bool processing READ isProcessing NOTIFY processingChanged)
    /// The processing view's second line.
    Q_PROPERTY(QString statusText READ statusText NOTIFY processingChanged)
    /// The text read from the last recording or file (plain text on the screen).
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    /// "{0} karakter" of the transcript.
    Q_PROPERTY(QString characterCountText READ characterCountText NOTIFY transcriptChanged)
    /// The error card's message; empty for none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// A recording whose transcription failed is kept: "Kaydı tekrar gönder" is offered.
    Q_PROPERTY(bool canResend READ canResend NOTIFY lastRecordingChanged)
    /// The input level, 0 to 1, while recording.
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    /// "KAYDEDİLİYOR  mm:ss" while recording, else "KAYDA BAŞLA".
    Q_PROPERTY(QString recordLabel READ recordLabel NOTIFY elapsedChanged)
    /// The hint under the label.
    Q_PROPERTY(QString hint READ hint NOTIFY recordingChanged)
    /// "BİTİR" is enabled: recording, or a transcript to parse.
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY transcriptChanged)
public:
    struct Ports
    {
        /// None where this computer cannot record.
        std::shared_ptr<AudioCaptureDevice> microphone {};
        Clock *clock = nullptr;
        TranscriptionService *transcription = nullptr;
        VoiceLedgerParser *parser = nullptr;
        /// The current business's type; empty without one (sent as "GENEL").
        std::function<QString()> sector {};
    };

    /// The state over the running program's services and recording seam.
    explicit VoiceCreditState(QObject *parent = nullptr);
    explicit VoiceCreditState(Ports ports, QObject *parent = nullptr);
    ~VoiceCreditState() override;
    static Ports appPorts();

    bool asOrder() const { return m_asOrder; }
    void setAsOrder(bool asOrder);
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool autoStart);
    QString title() const;
    bool recordingAvailable() const { return m_ports.microphone != nullptr; }
    bool hasPermission() const { return m_permission; }
    bool isRecording() const;
    bool isProcessing() const { return m_processing; }
    QString statusText() const { return m_statusText; }
    QString transcript() const { return m_transcript; }
    QString characterCountText() const;
    QString errorMessage() const { return m_error; }
    bool canResend() const { return m_lastRecording.has_value(); }
    std::optional<QString> lastRecording() const { return m_lastRecording; }
    double level() const { return m_level; }
    QString recordLabel() const;
    QString hint() const;
    bool canFinish() const;
    bool isClosed() const { return m_closed; }

    /// "mm:ss" of the milliseconds: whole minutes and the remaining seconds, two digits each.
    static QString elapsedText(qint64 ms);
    /// "{0} kayıt çözümlendi"'s placeholder: "s sn" under a minute, else "m dk s sn".
    static QString durationText(int seconds);
    /// The sector sent with requests: the business's type, "GENEL" without one.
    QString sector() const;

    /// Opening: the widget's stop handler, the warm-up, the permission (and autoStart).
    QCoro::Task<void> open();
    /// Starts a recording when idle, else stops and processes it.
    QCoro::Task<void> toggleRecording();
    QCoro::Task<void> stopAndProcess();
    /// Transcribes a recording with the server's parse, then the review.
    QCoro::Task<void> processRecording(QString file);
    /// "BİTİR": stops a running recording, else parses the transcript and opens the review.
    QCoro::Task<void> finishEntry();
    /// Transcribes a picked audio file (a running recording is discarded), then finishEntry.
    QCoro::Task<void> importAudioFile(QString path);
    /// A stop asked from outside the screen (the app's widget action).
    QCoro::Task<void> widgetStop();

    /// The screen's actions, each running its step in the background.
    Q_INVOKABLE void start();
    Q_INVOKABLE void tapRecord();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void resend();
    /// The file dialog's answer (a local file URL); an empty one changes nothing.
    Q_INVOKABLE void importFile(const QUrl &file);
    Q_INVOKABLE void clearTranscript();
    Q_INVOKABLE void clearError();
    /// The review closed: true when it saved (this screen closes too), else processing ends.
    Q_INVOKABLE void reviewAnswered(const QVariant &result);
    /// The screen goes: every later answer is ignored, a running recording is discarded.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void modeChanged();
    void permissionChanged();
    void recordingChanged();
    void processingChanged();
    void transcriptChanged();
    void errorMessageChanged();
    void lastRecordingChanged();
    void levelChanged();
    void elapsedChanged();
    /// A failure for the floating snack bar (the error card shows it too).
    void errorShown(const QString &message);
    /// A notice for the snack bar ("{0} kayıt çözümlendi").
    void infoShown(const QString &message);
    /// Opens the review with its arguments (parseResult, originalTranscript, asOrder).
    void navigate(const QString &route, const QVariant &argument);
    /// The review saved: the screen closes with the result.
    void closeRequested(const QVariant &result);

private:
    /// The current flow is still the one that began as `generation` and the screen is open.
    bool current(quint64 generation) const { return !m_closed && generation == m_generation; }
    quint64 nextGeneration() { return ++m_generation; }
    void showVoiceError(const QString &message);
    void setRecordingState(bool recording);
    void setProcessing(bool processing, const std::optional<QString> &status = std::nullopt);
    void setTranscript(const QString &text);
    void setError(const QString &message);
    void setLastRecording(const std::optional<QString> &file);
    void setLevel(double level);
    void openReview(const VoiceParseResult &parse, const QString &text);

    Ports m_ports;
    std::unique_ptr<VoiceRecorder> m_recorder;
    QTimer m_tick;
    bool m_asOrder = false;
    bool m_autoStart = false;
    bool m_permission = false;
    bool m_opened = false;
    bool m_closed = false;
    bool m_processing = false;
    bool m_reviewOpen = false;
    /// The recorder is finishing the file of a stopped recording.
    bool m_stopping = false;
    QString m_statusText;
    QString m_transcript;
    QString m_error;
    std::optional<QString> m_lastRecording;
    double m_level = 0;
    quint64 m_generation = 0;
    quint64 m_widgetToken = 0;
};

} // namespace kp
