/*
 * Records the default microphone through a Qt capture session while a second, independent audio
 * source feeds a level meter. start() builds both chains, a timer then turns the waiting samples
 * into decibels, and stop() or cancel() ends the metering before touching the recorder. m_path
 * names the file while the recording still belongs to this object: stop() hands it to the caller,
 * whereas cancel() deletes it if recording was still running.
 */
#include "features/smart_entry/qt_audio_capture_device.h"

#include "core/signal_wait.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace kp {

QtAudioCaptureDevice::QtAudioCaptureDevice(QObject *parent)
    : AudioCaptureDevice(parent)
{
    m_levelTimer.setInterval(150);
    connect(&m_levelTimer, &QTimer::timeout, this, &QtAudioCaptureDevice::measureLevel);
}

QtAudioCaptureDevice::~QtAudioCaptureDevice()
{
    cancel();
}

QCoro::Task<bool> QtAudioCaptureDevice::hasPermission()
{
    co_return !QMediaDevices::defaultAudioInput().isNull();
}

Result<> QtAudioCaptureDevice::start(const QString &filePath)
{
    const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
    // Checked before any member changes, so without a microphone an earlier recording's state
    // stays as it was.
    if (microphone.isNull())
        return Failure(
            AppFailure(QStringLiteral("no microphone"), QStringLiteral("no_microphone")));
    m_path = filePath;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = std::make_unique<QAudioInput>(microphone);
    m_recorder = std::make_unique<QMediaRecorder>();
    // The session only links input and recorder and owns neither, so all three are kept as members
    // for as long as recording lasts.
    m_session->setAudioInput(m_input.get());
    m_session->setRecorder(m_recorder.get());
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(96'000);
    m_recorder->setAudioSampleRate(44'100);
    m_recorder->setAudioChannelCount(1);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(filePath));
    m_recorder->record();
    // This catches only errors already set when record() returns; the level source and timer are
    // not started in that case.
    if (m_recorder->error() != QMediaRecorder::NoError)
        return Failure(AppFailure(m_recorder->errorString(), QStringLiteral("recorder_refused")));

    // The level is read from the microphone beside the recording, as short PCM blocks.
    QAudioFormat pcm;
    pcm.setSampleRate(16'000);
    pcm.setChannelCount(1);
    pcm.setSampleFormat(QAudioFormat::Int16);
    m_levelSource = std::make_unique<QAudioSource>(microphone, pcm);
    m_levelStream = m_levelSource->start();
    m_levelTimer.start();
    return Success();
}

void QtAudioCaptureDevice::measureLevel()
{
    if (!m_levelStream)
        return;
    const QByteArray block = m_levelStream->readAll();
    // Each sample is a 16-bit integer, hence two bytes, matching the Int16 format set in start().
    const qsizetype samples = block.size() / 2;
    if (samples == 0)
        return;
    const auto *data = reinterpret_cast<const qint16 *>(block.constData());
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i)
        sum += double(data[i]) * double(data[i]);
    // Dividing by 32768 scales the root mean square to 0..1 of full range. A block with constant
    // samples of 16384 gives 0.5, about -6 dB; pure silence gives 0, whose logarithm is not
    // finite, so -160 is reported instead.
    const double rms = std::sqrt(sum / double(samples)) / 32768.0;
    emit levelMeasured(rms > 0 ? 20.0 * std::log10(rms) : -160.0);
}

void QtAudioCaptureDevice::stopLevels()
{
    m_levelTimer.stop();
    if (m_levelSource)
        m_levelSource->stop();
    // The stream belongs to the audio source, so the pointer is cleared before the source is
    // destroyed; measureLevel() returns early on null.
    m_levelStream = nullptr;
    m_levelSource.reset();
}

QCoro::Task<std::optional<QString>> QtAudioCaptureDevice::stop()
{
    stopLevels();
    if (!m_recorder)
        co_return std::nullopt;
    QPointer<QMediaRecorder> recorder(m_recorder.get());
    if (recorder->recorderState() != QMediaRecorder::StoppedState) {
        // The wait is prepared before stop() is called, since the state may change during that
        // call.
        auto stopped = nextSignal(recorder.data(), &QMediaRecorder::recorderStateChanged);
        recorder->stop();
        co_await stopped;
    }
    // cancel() or the destructor may have destroyed the recorder during the wait; the guarded
    // pointer is then null.
    if (!recorder)
        co_return std::nullopt;
    // The recorder may have written to another location than requested, so its own answer is
    // preferred and m_path is the fallback.
    const QString written = recorder->actualLocation().toLocalFile();
    const QString file = written.isEmpty() ? m_path : written;
    // The file is the caller's now: nothing here deletes it later.
    m_path.clear();
    co_return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

void QtAudioCaptureDevice::cancel()
{
    stopLevels();
    // Read before the recorder is stopped and destroyed, because the decision to delete the file
    // below depends on it.
    const bool running = m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState;
    if (running)
        m_recorder->stop();
    m_recorder.reset();
    m_session.reset();
    m_input.reset();
    // Only a recording that was cut off is thrown away.
    if (running && !m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

} // namespace kp
