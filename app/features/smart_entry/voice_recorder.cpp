/*
 * Drives one audio capture device through a recording: start() asks for the permission, opens a
 * file named after the start time and arms the limit timer, and stop() or cancel() ends it. They
 * share m_recording, which gates the level updates and lets a repeated start or stop answer
 * without touching the device. The coroutines check a QPointer after waiting, because the recorder
 * can be destroyed meanwhile. The rest is a process-wide slot for one handler, through which an
 * action outside the screen stops its recording.
 */
#include "features/smart_entry/voice_recorder.h"

#include "core/clock.h"
#include "core/log.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/qt_audio_capture_device.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace kp {

VoiceRecorder::VoiceRecorder(
    std::shared_ptr<AudioCaptureDevice> device, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_device(device ? std::move(device) : std::make_shared<QtAudioCaptureDevice>())
    , m_clock(clock ? clock : &Clock::system())
{
    connect(m_device.get(), &AudioCaptureDevice::levelMeasured, this, [this](double dbfs) {
        // A measurement that arrives after the end is dropped; it would raise the level that
        // setRecording(false) has just put back to 0.
        if (!m_recording)
            return;
        const double level = levelFromDbfs(dbfs);
        if (level != m_level) {
            m_level = level;
            emit levelChanged();
        }
    });
}

VoiceRecorder::~VoiceRecorder()
{
    cancelLimit();
}

QString VoiceRecorder::fileNameFor(qint64 msSinceEpoch)
{
    return QStringLiteral("sesli_kayit_%1.m4a").arg(msSinceEpoch);
}

double VoiceRecorder::levelFromDbfs(double dbfs)
{
    // The 50 dB above −50 dBFS are spread evenly over 0 to 1: −25 gives 0.5, while −60 gives −0.2
    // and is clamped to 0.
    return qBound(0.0, (dbfs + 50.0) / 50.0, 1.0);
}

qint64 VoiceRecorder::elapsedMs() const
{
    return m_startedMs ? m_clock->nowMs() - *m_startedMs : 0;
}

QCoro::Task<Result<bool>> VoiceRecorder::start()
{
    if (m_recording)
        co_return Success(true);
    QPointer<VoiceRecorder> self(this);
    auto allowed = m_device->hasPermission();
    const bool permitted = co_await allowed;
    // Until this check only the local pointer may be read: the recorder can be gone by the time
    // the permission is answered.
    if (!self)
        co_return Success(false);
    if (!permitted)
        co_return Success(false);
    // A second start while the permission was asked already runs the recording.
    if (m_recording)
        co_return Success(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        co_return Failure(
            AppFailure(QStringLiteral("no temporary folder"), QStringLiteral("no_temp_folder")));
    const qint64 now = m_clock->nowMs();
    m_path = QDir::toNativeSeparators(QDir(folder).filePath(fileNameFor(now)));
    const Result<> started = m_device->start(*m_path);
    if (started.isFailure())
        co_return Failure(started.failure());
    // The running state is set only once the device has accepted, so a refused start leaves
    // neither the recording flag nor a limit timer behind.
    m_startedMs = now;
    m_level = 0;
    emit levelChanged();
    setRecording(true);
    cancelLimit();
    m_limitTimer = m_clock->schedule(limitMs, [self] {
        if (!self)
            return;
        // The timer has fired, so its id is forgotten first: the callback is expected to stop the
        // recording, and cancelLimit() would otherwise cancel a spent id.
        self->m_limitTimer = 0;
        if (self->m_onLimit)
            self->m_onLimit();
    });
    co_return Success(true);
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop()
{
    cancelLimit();
    if (!m_recording)
        co_return std::nullopt;
    // Cleared before the device is asked, so a second stop meanwhile answers none.
    setRecording(false);
    QPointer<VoiceRecorder> self(this);
    auto stopped = m_device->stop();
    std::optional<QString> file = co_await stopped;
    if (!self)
        co_return std::nullopt;
    // When the device names no file, the path given to it at the start is tried; the size check
    // below decides whether anything was recorded.
    if (!file)
        file = m_path;
    if (!file)
        co_return std::nullopt;
    const QFileInfo info(*file);
    if (!info.isFile() || info.size() <= 0)
        co_return std::nullopt;
    logLine(QStringLiteral("🎙️ Kayıt bitti: %1 bayt").arg(info.size()));
    co_return file;
}

void VoiceRecorder::cancel()
{
    cancelLimit();
    if (!m_recording)
        return;
    setRecording(false);
    m_device->cancel();
}

void VoiceRecorder::dispose()
{
    cancel();
    // Dropping the callback also releases whatever it captured from the screen.
    m_onLimit = {};
}

void VoiceRecorder::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    if (!recording && m_level != 0) {
        m_level = 0;
        emit levelChanged();
    }
    emit recordingChanged();
}

void VoiceRecorder::cancelLimit()
{
    if (m_limitTimer != 0)
        m_clock->cancel(m_limitTimer);
    m_limitTimer = 0;
}

VoiceWidgetRecorder &VoiceWidgetRecorder::instance()
{
    static VoiceWidgetRecorder recorder;
    return recorder;
}

quint64 VoiceWidgetRecorder::registerHandler(Handler handler)
{
    m_handler = std::move(handler);
    return ++m_token;
}

void VoiceWidgetRecorder::unregisterHandler(quint64 token)
{
    // Tokens count up with each registration. If one screen holds 1 and a newer one 2, a late
    // unregister with 1 is ignored and the newer handler stays.
    if (token != m_token)
        return;
    m_handler = {};
    m_recording = false;
}

QCoro::Task<bool> VoiceWidgetRecorder::stop()
{
    if (!m_handler || !m_recording)
        co_return false;
    m_recording = false;
    logLine(QStringLiteral("⏹️ Widget: kayıt durduruluyor"));
    // The local copy keeps the handler and its captures alive until the run ends, even when the
    // screen unregisters in the middle of it.
    Handler handler = m_handler;
    auto run = handler();
    co_await run;
    co_return true;
}

QCoro::Task<void> homeWidgetRecordingBridge(bool)
{
    co_return;
}

QCoro::Task<bool> homeWidgetRecordingQuery()
{
    co_return false;
}

} // namespace kp
