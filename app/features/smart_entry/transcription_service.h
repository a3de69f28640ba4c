#pragma once

// A recorded or picked audio file into text, with the backend's "transcribe-audio"; on request
// the same call also reads the text into lines. Nothing leaves the device without the user's
// consent, and the file is never deleted here (its owner keeps it).
//
//   const Result<TranscriptionResult> text = co_await TranscriptionService::instance()
//       .transcribeAudio(path, true, sector);
//   if (text.isFailure() && text.failure().hasCode("transcribe_timeout")) ...

#include "features/smart_entry/voice_parse_result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

class AiConsentStore;
class BackendClient;

class TranscriptionService
{
public:
    /// The largest file sent: 24 MiB (a recording is limited to 13 minutes at 96 kbit/s).
    static constexpr qint64 maxAudioBytes = 25'165'824;

    /// Null arguments use the process-wide backend client and consent store.
    explicit TranscriptionService(
        BackendClient *client = nullptr, AiConsentStore *consent = nullptr);

    static TranscriptionService &instance();

    /// Never throws: every failure is a Failure with its code ("audio_not_found", "audio_empty",
    /// "audio_too_large", "ai_consent_denied", "ai_not_configured", "transcribe_empty",
    /// "transcribe_failed", "transcribe_timeout") and a message for the user.
    QCoro::Task<Result<TranscriptionResult>> transcribeAudio(
        QString filePath, bool parse = false, std::optional<QString> sector = std::nullopt);
    /// Wakes the function up ahead of the first recording; answers and failures are ignored.
    QCoro::Task<void> warmUpTranscription();

    /// 60 s plus 1 s per 16,000 bytes, from 120 s to 600 s.
    static int timeoutSeconds(qint64 bytes);
    /// The file's name as the function is told it: the part after the last "/" or "\".
    static QString fileNameOf(const QString &path);

private:
    BackendClient *m_client;
    AiConsentStore *m_consent;
};

/// The reply's "error" text, trimmed, when it is a map with a non-blank one.
std::optional<QString> extractErrorMessage(const QJsonValue &reply);

} // namespace kp
