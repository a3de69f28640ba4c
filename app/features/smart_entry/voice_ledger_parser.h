#pragma once

// A transcript into product lines: the backend's "parse-voice-ledger" first, the on-device
// rules whenever the function may not be asked (no consent), fails or finds nothing, so the
// user gets lines whenever the rules can read the sentence.
//
//   const Result<VoiceParseResult> lines = co_await VoiceLedgerParser::instance().parse(
//       sector, transcript);
//   if (lines.isFailure()) show(lines.failure().message()); // a VoiceParseError's text
//
// A failed attempt is made once more after 500 ms when it ran out of time, got a 5xx status or
// lost its connection; any other failure goes straight to the rules.

#include "features/smart_entry/voice_parse_result.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

class AiConsentStore;
class BackendClient;

class VoiceLedgerParser
{
public:
    /// Null arguments use the process-wide backend client and consent store.
    explicit VoiceLedgerParser(BackendClient *client = nullptr, AiConsentStore *consent = nullptr);

    static VoiceLedgerParser &instance();

    /// At least one line, or a VoiceParseError whose message the screen shows.
    QCoro::Task<Result<VoiceParseResult>> parse(QString sector, QString transcript);
    /// The function alone: a VoiceParseError when consent is refused (nothing is sent), else the
    /// last failure of its attempts.
    QCoro::Task<Result<VoiceParseResult>> parseWithAi(QString transcript, QString sector);
    /// The parse that "transcribe-audio" returned with the transcript; the rules when it has no
    /// lines; a VoiceParseError when neither has any, the format error for a map of another form.
    Result<VoiceParseResult> parseTranscriptionReply(
        const QJsonObject &parse, const QString &transcript) const;
    VoiceParseResult parseWithRules(const QString &transcript) const;

    /// The time-out of one attempt: 10 s plus 1 s per 200 characters, at most 60 s.
    static int parseTimeoutSeconds(qsizetype transcriptChars);
    /// The failure code of an attempt that ran out of time.
    static constexpr const char *timeoutCode = "parse_timeout";

private:
    QCoro::Task<Result<VoiceParseResult>> attempt(const QJsonObject &body, int timeoutSeconds);

    BackendClient *m_client;
    AiConsentStore *m_consent;
};

/// The failure of an AI function's reply that is not a success: its "code" and "error" when it
/// carries them (the server's refusal without a provider is shown in the app's words), else
/// "function_status_<status>".
AppException failureOfFunctionReply(int status, const QJsonValue &body);

/// Whether a failed attempt is worth one more: it ran out of time, got a 5xx status or lost its
/// connection.
bool isRetriedFunctionFailure(const AppException &failure);

} // namespace kp
