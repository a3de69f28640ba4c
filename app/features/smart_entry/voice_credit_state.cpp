/*
 * Turns speech into a sale entry: it records or takes an audio file, has it transcribed and
 * parsed, and hands the parse to the review route through navigate. A recording goes from
 * stopAndProcess() to processRecording(), an imported file through importAudioFile();
 * finishEntry() parses the transcript where no parse came with the transcription. The coroutines
 * share the transcript, the processing flag and a generation number, and drop a reply once the
 * screen is gone or the generation has moved on. open() asks for the microphone permission that
 * tapRecord() checks, and reviewAnswered() closes the page or makes it usable again.
 */
#include "features/smart_entry/voice_credit_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/program_microphone.h"
#include "features/smart_entry/smart_entry_session.h"
#include "features/smart_entry/transcription_service.h"
#include "features/smart_entry/voice_credit_review_state.h"
#include "features/smart_entry/voice_ledger_parser.h"
#include "features/smart_entry/voice_recorder.h"

#include <QFile>
#include <QPointer>
#include <QVariantMap>

namespace kp {

namespace {

const QString logPrefix = QStringLiteral("Sesli veresiye: ");

/// The widget's stop handler: runs the screen's stop while the screen exists.
QCoro::Task<void> stopFromWidget(QPointer<VoiceCreditState> screen)
{
    // The pointer is a by-value parameter, so the coroutine holds its own copy; a stop arriving
    // after the screen was destroyed ends here.
    if (!screen)
        co_return;
    auto stopping = screen->widgetStop();
    co_await stopping;
}

QString processingFailure(const AppException &failure)
{
    // A parse error's message is shown as it stands; another failure gets the prefix, so "x"
    // becomes "İşlem hatası: x".
    if (isVoiceParseError(failure))
        return failure.message();
    return translate(QStringLiteral("İşlem hatası: {0}"), { failure.message() });
}

} // namespace

// Sets the microphone and the sector only. Where the transcription or parser port is null, the
// methods below take the shared instance at the time of use.
VoiceCreditState::Ports VoiceCreditState::appPorts()
{
    Ports p;
    p.microphone = programMicrophone();
    p.sector = currentVoiceSector;
    return p;
}

VoiceCreditState::VoiceCreditState(QObject *parent)
    : VoiceCreditState(appPorts(), parent)
{ }

// The recorder is built from m_ports because the parameter has already been moved from, so m_ports
// must stay declared before m_recorder in the class.
VoiceCreditState::VoiceCreditState(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_recorder(std::make_unique<VoiceRecorder>(m_ports.microphone, m_ports.clock))
    , m_statusText(translate(QStringLiteral("Ses kaydınız analiz ediliyor")))
{
    // The timer only announces that the time changed; recordLabel() reads the recorder's own
    // elapsed time, so late ticks add up to no error.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &VoiceCreditState::elapsedChanged);
    connect(m_recorder.get(), &VoiceRecorder::recordingChanged, this,
        &VoiceCreditState::recordingChanged);
    // A level that arrives after the recording ended is ignored and cannot move the meter.
    connect(m_recorder.get(), &VoiceRecorder::levelChanged, this, [this] {
        if (isRecording())
            setLevel(m_recorder->level());
    });
    QPointer<VoiceCreditState> self(this);
    // A recording left running ends as if "DURDUR" had been pressed.
    m_recorder->setOnLimit([self] {
        // m_closed is tested besides the pointer because close() can run while the object still
        // exists.
        if (self && !self->m_closed && self->isRecording())
            startInBackground(self->stopAndProcess(), logPrefix);
    });
}

VoiceCreditState::~VoiceCreditState()
{
    close();
}

void VoiceCreditState::setAsOrder(bool asOrder)
{
    if (m_asOrder == asOrder)
        return;
    m_asOrder = asOrder;
    emit modeChanged();
}

void VoiceCreditState::setAutoStart(bool autoStart)
{
    if (m_autoStart == autoStart)
        return;
    m_autoStart = autoStart;
    emit modeChanged();
}

QString VoiceCreditState::title() const
{
    return m_asOrder ? translate(QStringLiteral("Sesli Sipariş"))
                     : translate(QStringLiteral("Sesli Veresiye Kaydı"));
}

bool VoiceCreditState::isRecording() const
{
    return m_recorder->isRecording();
}

QString VoiceCreditState::characterCountText() const
{
    // The size counts UTF-16 units of the untrimmed text, and the cast narrows Qt's 64-bit size to
    // the int passed on.
    return translate(QStringLiteral("{0} karakter"), { int(m_transcript.size()) });
}

// Gives minutes and seconds: 75400 ms is 75 s, shown as "01:15". A negative time gives "00:00".
// Minutes do not roll over into hours, and two digits is a minimum width, so 6000000 ms gives
// "100:00".
QString VoiceCreditState::elapsedText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// 59 gives "59 sn", 60 gives "1 dk 0 sn" and 125 gives "2 dk 5 sn".
QString VoiceCreditState::durationText(int seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 sn").arg(seconds);
    return QStringLiteral("%1 dk %2 sn").arg(seconds / 60).arg(seconds % 60);
}

QString VoiceCreditState::recordLabel() const
{
    if (isRecording())
        return translate(
            QStringLiteral("KAYDEDİLİYOR  {0}"), { elapsedText(m_recorder->elapsedMs()) });
    return translate(QStringLiteral("KAYDA BAŞLA"));
}

QString VoiceCreditState::hint() const
{
    if (!recordingAvailable())
        return translate(QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor"));
    if (isRecording())
        return translate(QStringLiteral("Rahatça konuşun; duraklasanız da kayıt kesilmez"));
    return translate(QStringLiteral("Mikrofona dokunun"));
}

bool VoiceCreditState::canFinish() const
{
    // The transcript is not trimmed here, so one of spaces alone passes; finishEntry() trims it
    // and turns it down.
    return isRecording() || !m_transcript.isEmpty();
}

QString VoiceCreditState::sector() const
{
    // A missing provider and a blank sector both end as "GENEL", so the parser and the
    // transcription get a non-empty sector.
    const QString type = m_ports.sector ? m_ports.sector().trimmed() : QString();
    return type.isEmpty() ? QStringLiteral("GENEL") : type;
}

QCoro::Task<void> VoiceCreditState::open()
{
    // Opening works once: a second call would register another widget handler and overwrite the
    // token that close() needs to remove the first.
    if (m_opened || m_closed)
        co_return;
    m_opened = true;
    QPointer<VoiceCreditState> self(this);
    m_widgetToken = VoiceWidgetRecorder::instance().registerHandler(
        [self]() { return stopFromWidget(self); });
    TranscriptionService &service
        = m_ports.transcription ? *m_ports.transcription : TranscriptionService::instance();
    // Started without waiting, and ahead of the microphone check, so it also runs where there is
    // no microphone and a file import is the way in.
    startInBackground(service.warmUpTranscription(), logPrefix, BackgroundFailure::line);
    if (!m_ports.microphone)
        co_return;
    auto asking = m_ports.microphone->hasPermission();
    const bool granted = co_await asking;
    // The screen may have been destroyed during the wait, so the pointer is tested before a member
    // is read. The same order holds after the other waits in this class.
    if (!self || m_closed)
        co_return;
    m_permission = granted;
    emit permissionChanged();
    if (!granted) {
        setError(translate(QStringLiteral("Mikrofon izni verilmedi. Sesli kayıt için Ayarlar > "
                                          "Uygulamalar > Kalvoren+ > İzinler bölümünden mikrofon "
                                          "iznini açın.")));
        co_return;
    }
    if (m_autoStart && !isRecording()) {
        auto recording = toggleRecording();
        co_await recording;
    }
}

QCoro::Task<void> VoiceCreditState::toggleRecording()
{
    if (m_closed)
        co_return;
    if (isRecording()) {
        auto stopping = stopAndProcess();
        co_await stopping;
        co_return;
    }
    // No second recording while a file or a recording is being stopped or processed.
    if (m_processing || m_stopping || !m_ports.microphone)
        co_return;
    // The previous entry is dropped before the recorder starts, so a failed start leaves neither
    // the old text nor a recording for resend().
    setTranscript({});
    setError({});
    setLastRecording(std::nullopt);
    setLevel(0);
    QPointer<VoiceCreditState> self(this);
    auto starting = m_recorder->start();
    const Result<bool> started = co_await starting;
    if (!self || m_closed)
        co_return;
    // The start has three outcomes: a failure with its message, false for a missing permission,
    // and true, which alone switches the screen to recording.
    if (started.isFailure()) {
        showVoiceError(
            translate(QStringLiteral("Kayıt başlatılamadı: {0}"), { started.failure().message() }));
        co_return;
    }
    if (!started.value()) {
        showVoiceError(translate(QStringLiteral("Mikrofon izni gerekli.")));
        co_return;
    }
    setRecordingState(true);
}

QCoro::Task<void> VoiceCreditState::stopAndProcess()
{
    if (!isRecording() || m_closed)
        co_return;
    m_tick.stop();
    // Holds off tapRecord() and a new recording while the recorder finishes its file.
    m_stopping = true;
    QPointer<VoiceCreditState> self(this);
    auto stopping = m_recorder->stop();
    const std::optional<QString> file = co_await stopping;
    if (!self)
        co_return;
    m_stopping = false;
    // Runs before the closed check, so the widget learns that the recording ended even when the
    // screen was closed during the stop.
    setRecordingState(false);
    if (m_closed)
        co_return;
    if (!file) {
        showVoiceError(translate(QStringLiteral("Kayıt alınamadı. Lütfen tekrar deneyin.")));
        co_return;
    }
    auto processing = processRecording(*file);
    co_await processing;
}

QCoro::Task<void> VoiceCreditState::processRecording(QString file)
{
    if (m_closed || isRecording())
        co_return;
    // Marks this run as the current one; close() raises the number, and the check after the wait
    // then discards the reply.
    const quint64 generation = nextGeneration();
    const QString sent = sector();
    setError({});
    setProcessing(true, translate(QStringLiteral("Ses çözümleniyor")));
    QPointer<VoiceCreditState> self(this);
    TranscriptionService &service
        = m_ports.transcription ? *m_ports.transcription : TranscriptionService::instance();
    auto transcribing = service.transcribeAudio(file, true, sent);
    const Result<TranscriptionResult> text = co_await transcribing;
    if (!self || !current(generation))
        co_return;
    if (text.isFailure()) {
        setProcessing(false);
        // The file is kept on failure so that resend() can transcribe it again without a new
        // recording.
        setLastRecording(file);
        const QString message = text.failure().message();
        showVoiceError(
            message.isEmpty() ? translate(QStringLiteral("Ses çözümlenemedi")) : message);
        co_return;
    }
    // resend() passes in the value cleared here; that is harmless because file is this coroutine's
    // own copy.
    setLastRecording(std::nullopt);
    setTranscript(text.value().transcript);
    setProcessing(true, translate(QStringLiteral("Müşteriler ve ürünler eşleştiriliyor")));
    // Deleted only once the transcript is held. If the parse fails after this, the retry goes
    // through the transcript with finish().
    QFile::remove(file);
    if (!text.value().parse) {
        auto finishing = finishEntry();
        co_await finishing;
        co_return;
    }
    const QString trimmed = m_transcript.trimmed();
    VoiceLedgerParser &parser = m_ports.parser ? *m_ports.parser : VoiceLedgerParser::instance();
    const Result<VoiceParseResult> parse
        = parser.parseTranscriptionReply(*text.value().parse, trimmed);
    if (parse.isFailure()) {
        setProcessing(false);
        showVoiceError(processingFailure(parse.failure()));
        co_return;
    }
    // Processing stays on while the review is open, which blocks tapRecord(), finish() and
    // resend() until reviewAnswered() turns it off.
    openReview(parse.value(), trimmed);
}

QCoro::Task<void> VoiceCreditState::finishEntry()
{
    if (m_closed)
        co_return;
    // A running recording is stopped first. That path may come back here through
    // processRecording(), but by then nothing is recording, so the call does not loop.
    if (isRecording()) {
        auto stopping = stopAndProcess();
        co_await stopping;
        co_return;
    }
    const QString text = m_transcript.trimmed();
    if (text.isEmpty()) {
        // Needed when processRecording() called with an empty transcript, since it left processing
        // on.
        setProcessing(false);
        showVoiceError(translate(QStringLiteral("Henüz hiçbir şey söylemediniz")));
        co_return;
    }
    const quint64 generation = nextGeneration();
    setError({});
    setProcessing(true, translate(QStringLiteral("Müşteriler ve ürünler eşleştiriliyor")));
    QPointer<VoiceCreditState> self(this);
    VoiceLedgerParser &parser = m_ports.parser ? *m_ports.parser : VoiceLedgerParser::instance();
    auto parsing = parser.parse(sector(), text);
    const Result<VoiceParseResult> parse = co_await parsing;
    if (!self || !current(generation))
        co_return;
    if (parse.isFailure()) {
        setProcessing(false);
        showVoiceError(processingFailure(parse.failure()));
        co_return;
    }
    openReview(parse.value(), text);
}

QCoro::Task<void> VoiceCreditState::importAudioFile(QString path)
{
    if (m_closed || path.isEmpty())
        co_return;
    // A recording still running is discarded: the picked file replaces it.
    if (isRecording()) {
        m_tick.stop();
        m_recorder->cancel();
        setRecordingState(false);
    }
    // An import is not refused while another run is processing; it takes over as the current run
    // and the earlier reply is dropped.
    const quint64 generation = nextGeneration();
    setError({});
    setProcessing(true);
    QPointer<VoiceCreditState> self(this);
    TranscriptionService &service
        = m_ports.transcription ? *m_ports.transcription : TranscriptionService::instance();
    auto transcribing = service.transcribeAudio(path);
    const Result<TranscriptionResult> text = co_await transcribing;
    if (!self || !current(generation))
        co_return;
    if (text.isFailure()) {
        setProcessing(false);
        const QString message = text.failure().message();
        showVoiceError(
            message.isEmpty() ? translate(QStringLiteral("Ses çözümlenemedi")) : message);
        co_return;
    }
    // Unlike a recording, the picked file is left on disk, as it belongs to the user.
    setTranscript(text.value().transcript);
    // Switched off here because finishEntry() turns it on again with its own status, or ends with
    // the empty-text message.
    setProcessing(false);
    if (const auto seconds = text.value().durationSeconds)
        emit infoShown(
            translate(QStringLiteral("{0} kayıt çözümlendi"), { durationText(*seconds) }));
    auto finishing = finishEntry();
    co_await finishing;
}

QCoro::Task<void> VoiceCreditState::widgetStop()
{
    if (m_closed)
        co_return;
    // With no recording running, the widget's stop acts on the transcript already on the screen.
    auto stopping = isRecording() ? stopAndProcess() : finishEntry();
    co_await stopping;
}

void VoiceCreditState::openReview(const VoiceParseResult &parse, const QString &text)
{
    if (m_closed)
        return;
    // Set before the signal, so an answer given while navigate is still being delivered is
    // accepted. The argument keys match the property names of VoiceCreditReviewState.
    m_reviewOpen = true;
    emit navigate(QStringLiteral("/voice-credit/review"),
        QVariantMap { { QStringLiteral("parseResult"), QVariant::fromValue(parse) },
            { QStringLiteral("originalTranscript"), text },
            { QStringLiteral("asOrder"), m_asOrder } });
}

void VoiceCreditState::reviewAnswered(const QVariant &result)
{
    if (!m_reviewOpen || m_closed)
        return;
    m_reviewOpen = false;
    // The type is checked as well because QVariant would convert other values, such as the text
    // "true", to true. Only a real bool true closes the page.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        emit closeRequested(true);
        return;
    }
    // Back from the review without a save: the transcript stays for "BİTİR".
    setProcessing(false);
}

void VoiceCreditState::start()
{
    startInBackground(open(), logPrefix);
}

void VoiceCreditState::tapRecord()
{
    if (!m_permission || m_processing || m_stopping)
        return;
    startInBackground(toggleRecording(), logPrefix);
}

void VoiceCreditState::finish()
{
    // A press during processing is ignored silently; with nothing recorded or transcribed, the
    // user is told why nothing happens.
    if (m_processing || !canFinish()) {
        if (!m_processing && !isRecording())
            showVoiceError(translate(QStringLiteral("Henüz hiçbir şey söylemediniz")));
        return;
    }
    startInBackground(finishEntry(), logPrefix);
}

void VoiceCreditState::resend()
{
    if (!m_lastRecording || m_processing || isRecording())
        return;
    startInBackground(processRecording(*m_lastRecording), logPrefix);
}

void VoiceCreditState::importFile(const QUrl &file)
{
    // A URL of another scheme, such as Android's content:, has no local path and is handed on as
    // its full text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return;
    startInBackground(importAudioFile(path), logPrefix);
}

void VoiceCreditState::clearTranscript()
{
    setTranscript({});
}

void VoiceCreditState::clearError()
{
    setError({});
}

// Runs once, though the destructor calls it again. The flag is set first, so callbacks during the
// teardown find the screen closed, and the raised generation makes waiting coroutines drop their
// replies.
void VoiceCreditState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    VoiceWidgetRecorder::instance().unregisterHandler(m_widgetToken);
    startInBackground(homeWidgetRecordingBridge(false), logPrefix, BackgroundFailure::line);
    m_tick.stop();
    m_recorder->dispose();
}

// setError() notifies only when the text changes, while errorShown goes out each time, so the same
// failure twice is still shown twice.
void VoiceCreditState::showVoiceError(const QString &message)
{
    setError(message);
    emit errorShown(message);
}

void VoiceCreditState::setRecordingState(bool recording)
{
    VoiceWidgetRecorder::instance().setRecording(recording);
    startInBackground(homeWidgetRecordingBridge(recording), logPrefix, BackgroundFailure::line);
    if (recording)
        m_tick.start();
    else
        m_tick.stop();
    emit recordingChanged();
    emit elapsedChanged();
    // The text is unchanged, but canFinish() also reads the recording state, so its answer may
    // differ now.
    emit transcriptChanged();
}

// Without a status the previous text stays. A new status is announced even when the flag keeps its
// value, as when processRecording() moves from transcribing to matching with processing on.
void VoiceCreditState::setProcessing(bool processing, const std::optional<QString> &status)
{
    const bool statusChanged = status && *status != m_statusText;
    if (status)
        m_statusText = *status;
    if (m_processing == processing && !statusChanged)
        return;
    m_processing = processing;
    emit processingChanged();
}

void VoiceCreditState::setTranscript(const QString &text)
{
    if (m_transcript == text)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void VoiceCreditState::setError(const QString &message)
{
    if (m_error == message)
        return;
    m_error = message;
    emit errorMessageChanged();
}

void VoiceCreditState::setLastRecording(const std::optional<QString> &file)
{
    if (m_lastRecording == file)
        return;
    m_lastRecording = file;
    emit lastRecordingChanged();
}

void VoiceCreditState::setLevel(double level)
{
    // qFuzzyCompare compares relative to the smaller value, so against 0 it fails for even the
    // tiniest difference. Adding 1 to both sides makes 0 and 1e-14 count as equal.
    if (qFuzzyCompare(m_level + 1, level + 1))
        return;
    m_level = level;
    emit levelChanged();
}

} // namespace kp
