#pragma once

// The desktop's sound device over Qt Multimedia: AAC-LC in an MPEG-4 file at 96 kbit/s,
// 44.1 kHz, mono, and the input level read from the default microphone every 150 ms. The
// desktop has no permission prompt: the microphone counts as allowed when one is present.

#include "features/smart_entry/audio_capture_device.h"

#include <QTimer>

#include <memory>

class QAudioInput;
class QAudioSource;
class QIODevice;
class QMediaCaptureSession;
class QMediaRecorder;

namespace kp {

class QtAudioCaptureDevice : public AudioCaptureDevice
{
    Q_OBJECT
public:
    explicit QtAudioCaptureDevice(QObject *parent = nullptr);
    ~QtAudioCaptureDevice() override;

    QCoro::Task<bool> hasPermission() override;
    Result<> start(const QString &filePath) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override;

private:
    void measureLevel();
    void stopLevels();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QAudioSource> m_levelSource;
    QIODevice *m_levelStream = nullptr;
    QTimer m_levelTimer;
    QString m_path;
};

} // namespace kp
