#pragma once

// One voice entry at a time, recorded into "sesli_kayit_<ms>.m4a" in the temporary folder, with
// the input level for the screen's bars and a 13-minute limit. Each voice screen makes its own
// recorder when it opens and disposes of it when it closes; the file a stop returns is what
// TranscriptionService sends, and its owner deletes it.
//
//   VoiceRecorder recorder(device, Clock::system());
//   recorder.setOnLimit([this] { finishRecording(); });
//   if (!co_await recorder.start()) showMicrophoneNeeded();
//   const std::optional<QString> file = co_await recorder.stop();

#include "core/result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AudioCaptureDevice;
class Clock;

class VoiceRecorder : public QObject
{
    Q_OBJECT
    /// A recording runs.
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    /// The input level from 0 to 1 while recording.
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
public:
    /// The longest recording: 13 minutes.
    static constexpr qint64 limitMs = 780'000;

    /// The device of the desktop (Qt Multimedia) when none is given.
    explicit VoiceRecorder(std::shared_ptr<AudioCaptureDevice> device = {}, Clock *clock = nullptr,
        QObject *parent = nullptr);
    ~VoiceRecorder() override;

    /// True when a recording runs afterwards (also when one already ran: nothing changes);
    /// false without the microphone permission. A device that refuses is a failure.
    QCoro::Task<Result<bool>> start();
    /// The finished recording, or none when nothing usable was recorded (idle, no file, 0 bytes).
    QCoro::Task<std::optional<QString>> stop();
    /// Ends a running recording and lets the device discard it.
    void cancel();
    /// cancel(), and the recorder is not used again.
    void dispose();

    bool isRecording() const { return m_recording; }
    double level() const { return m_level; }
    /// Milliseconds since the current or last recording started; 0 before the first.
    qint64 elapsedMs() const;
    /// The file of the current or last recording.
    std::optional<QString> path() const { return m_path; }
    /// What runs when a recording reaches the limit (the screen stops and processes it).
    void setOnLimit(std::function<void()> onLimit) { m_onLimit = std::move(onLimit); }

    /// The file name of a recording started at the time: "sesli_kayit_<ms>.m4a".
    static QString fileNameFor(qint64 msSinceEpoch);
    /// A level in dBFS on the bars' scale: −50 dBFS and quieter 0, 0 dBFS and louder 1.
    static double levelFromDbfs(double dbfs);

Q_SIGNALS:
    void recordingChanged();
    void levelChanged();

private:
    void setRecording(bool recording);
    void cancelLimit();

    std::shared_ptr<AudioCaptureDevice> m_device;
    Clock *m_clock;
    std::optional<QString> m_path;
    std::optional<qint64> m_startedMs;
    quint64 m_limitTimer = 0;
    std::function<void()> m_onLimit;
    bool m_recording = false;
    double m_level = 0;
};

/// Lets a home-screen widget action stop the recording of the open voice credit screen. The
/// desktop has no home-screen widget, so only the app's own actions reach it.
class VoiceWidgetRecorder
{
public:
    using Handler = std::function<QCoro::Task<void>()>;
    static VoiceWidgetRecorder &instance();

    /// The screen's handler; returns a token for unregister.
    quint64 registerHandler(Handler handler);
    /// Clears the handler when it is still the one of the token.
    void unregisterHandler(quint64 token);
    void setRecording(bool recording) { m_recording = recording; }
    /// False without a screen or a running recording; else runs the handler and answers true.
    QCoro::Task<bool> stop();

private:
    Handler m_handler;
    quint64 m_token = 0;
    bool m_recording = false;
};

/// Passes the recording flag to the home-screen widget: nothing on the desktop.
QCoro::Task<void> homeWidgetRecordingBridge(bool recording);
/// Whether the widget action opened the voice screen: always false on the desktop.
QCoro::Task<bool> homeWidgetRecordingQuery();

} // namespace kp
