#pragma once

// The sound device a VoiceRecorder records with: the microphone permission, one recording into
// a file at a time, and the input level while it runs. The desktop one is Qt Multimedia's
// (QtAudioCaptureDevice); tests hand a fake, so no sound card is needed.

#include "core/result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class AudioCaptureDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Whether the microphone may be used (asked when it has not been decided yet).
    virtual QCoro::Task<bool> hasPermission() = 0;
    /// Starts recording into the file; a failure when the device refuses.
    virtual Result<> start(const QString &filePath) = 0;
    /// Ends the recording; the file it wrote, or none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    /// Ends the recording and discards it.
    virtual void cancel() = 0;

Q_SIGNALS:
    /// The input level in dBFS, about every 150 ms while recording.
    void levelMeasured(double dbfs);
};

} // namespace kp
