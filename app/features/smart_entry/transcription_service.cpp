/*
 * Turns an audio file into a transcript through the backend and gives each failure a code and a
 * text for the user. transcribeAudio works in a strict order: checks on the file, the consent
 * question, then the request, so nobody is asked about a file that could not be sent and nothing
 * is sent before the answer. The reply is sorted first by transport failure, then by status. The
 * client and the consent store are looked up at each use, the ones given to the constructor taking
 * precedence over the process-wide ones.
 */
#include "features/smart_entry/transcription_service.h"

#include "backend_client/backend_client.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ai_services.h"
#include "features/smart_entry/ledger_text_rules.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace kp {

namespace {

// The key is the Turkish text itself and is translated here, so callers pass it untranslated. A
// text that is already final goes to AppFailure directly instead.
AppException transcriptionFailure(const QString &code, const QString &key, QVariant cause = {})
{
    return AppFailure(translate(key), code, std::move(cause));
}

// Kept as an untranslated key because it is built once for the process; the translation happens on
// each use.
const QString failedText = QStringLiteral("Ses dosyası çözümlenemedi");

} // namespace

// A reply that is not an object becomes an empty one in toObject(), so its "error" is undefined
// and ends as none, just like a number or a blank text.
std::optional<QString> extractErrorMessage(const QJsonValue &reply)
{
    const QJsonValue error = reply.toObject().value(QStringLiteral("error"));
    if (!error.isString() || error.toString().trimmed().isEmpty())
        return std::nullopt;
    return error.toString().trimmed();
}

TranscriptionService::TranscriptionService(BackendClient *client, AiConsentStore *consent)
    : m_client(client)
    , m_consent(consent)
{ }

TranscriptionService &TranscriptionService::instance()
{
    static TranscriptionService service;
    return service;
}

int TranscriptionService::timeoutSeconds(qint64 bytes)
{
    // 1,600,000 bytes give 60 + 100 = 160 s. The lower bound holds up to 960,000 bytes and the
    // upper one from 8,640,000 on, so the largest allowed file, about 1,633 s by the formula, gets
    // 600 s.
    const double seconds = 60.0 + double(bytes) / 16'000.0;
    return int(std::lround(qBound(120.0, seconds, 600.0)));
}

QString TranscriptionService::fileNameOf(const QString &path)
{
    // Both separators count on every platform, and the later one wins: "C:\a/b.m4a" gives "b.m4a".
    // Without a separator both searches give -1, so mid(0) returns the whole path.
    const qsizetype cut
        = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The parameters are taken by value because the coroutine suspends: copies live in its frame,
// while references could point to a caller's variables that are gone by then.
QCoro::Task<Result<TranscriptionResult>> TranscriptionService::transcribeAudio(
    QString filePath, bool parse, std::optional<QString> sector)
{
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile())
        co_return Failure(transcriptionFailure(
            QStringLiteral("audio_not_found"), QStringLiteral("Ses dosyası bulunamadı")));
    // The size is checked before anything is read or asked: a file too large is never sent.
    const qint64 size = QFileInfo(filePath).size();
    if (size > maxAudioBytes)
        co_return Failure(transcriptionFailure(QStringLiteral("audio_too_large"),
            QStringLiteral("Ses dosyası çok büyük (en fazla 24 MB). Kaydı parçalara bölün.")));
    if (!file.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("❌ Ses çözümleme hatası: ") + file.errorString());
        co_return Failure(transcriptionFailure(
            QStringLiteral("transcribe_failed"), failedText, file.errorString()));
    }
    // One byte more than allowed is asked for, so a file that grew after the size check shows up
    // as too large below instead of being cut silently, and memory use stays bounded.
    const QByteArray bytes = file.read(maxAudioBytes + 1);
    file.close();
    // QFile::read returns an empty array for a read error as well as for an empty file, so both
    // end here.
    if (bytes.isEmpty())
        co_return Failure(
            transcriptionFailure(QStringLiteral("audio_empty"), QStringLiteral("Ses dosyası boş")));
    if (bytes.size() > maxAudioBytes)
        co_return Failure(transcriptionFailure(QStringLiteral("audio_too_large"),
            QStringLiteral("Ses dosyası çok büyük (en fazla 24 MB). Kaydı parçalara bölün.")));

    AiConsentStore &consent = m_consent ? *m_consent : AiConsentStore::instance();
    auto asked = consent.requestConsent();
    const AiConsentAnswer answer = co_await asked;
    // Both answers carry the same code, so a caller can tell them apart only by the message.
    if (answer == AiConsentAnswer::notSetUp || answer == AiConsentAnswer::notLearned)
        co_return Failure(
            AppFailure(answer == AiConsentAnswer::notSetUp ? AiServiceTexts::notSetUpText()
                                                           : AiServiceTexts::notLearnedText(),
                QStringLiteral("ai_not_configured")));
    // Tested as "not allowed" rather than by listing refusals, so an answer added to the enum
    // later does not send audio by default.
    if (answer != AiConsentAnswer::allowed)
        co_return Failure(transcriptionFailure(QStringLiteral("ai_consent_denied"),
            QStringLiteral("Yapay zeka izni verilmediği için ses dosyası çözümlenmedi. Kaydı elle "
                           "girebilirsiniz.")));

    const int timeout = timeoutSeconds(bytes.size());
    // Base64 makes the audio a third larger: 25,165,824 bytes become 33,554,432 characters. Only
    // the file's name goes along, not the folders of the path.
    QJsonObject body { { QStringLiteral("audioBase64"), QString::fromLatin1(bytes.toBase64()) },
        { QStringLiteral("dosyaAdi"), fileNameOf(filePath) },
        { QStringLiteral("language"), voiceLanguageCode(currentVoiceLanguage()) } };
    // Without parse the sector is dropped, even when the caller gave one.
    if (parse) {
        body.insert(QStringLiteral("ayristir"), true);
        if (sector)
            body.insert(QStringLiteral("businessSector"), *sector);
    }
    BackendClient &client = m_client ? *m_client : BackendClient::instance();
    auto call
        = client.invokeFunction(QStringLiteral("transcribe-audio"), body, qint64(timeout) * 1000);
    Result<FunctionResponse> reply = co_await call;

    // Shared by two cases, the client giving up waiting and the function reporting its own
    // timeout, so that callers see one code for both.
    const auto timedOut = [] {
        return Failure(transcriptionFailure(QStringLiteral("transcribe_timeout"),
            QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin.")));
    };
    if (reply.isFailure()) {
        if (reply.failure().hasCode(QStringLiteral("timeout")))
            co_return timedOut();
        logError(QStringLiteral("❌ Ses çözümleme hatası: ") + reply.failure().toString());
        co_return Failure(transcriptionFailure(
            QStringLiteral("transcribe_failed"), failedText, reply.failure().toString()));
    }
    const FunctionResponse &r = reply.value();
    if (r.status == 200) {
        // Any 200 without a usable transcript, a transcript that is not a text included, is
        // a recording without speech to read: the user is asked to speak again.
        if (const auto result = transcriptionResultFromJson(r.data.toObject()))
            co_return Success(*result);
        co_return Failure(transcriptionFailure(QStringLiteral("transcribe_empty"),
            QStringLiteral("Kayıtta anlaşılır konuşma bulunamadı")));
    }
    // A success status other than 200 is not read as a transcript. The server's own text is shown
    // as it came; only the fallback is translated.
    if (r.isOk())
        co_return Failure(AppFailure(extractErrorMessage(r.data).value_or(translate(failedText)),
            QStringLiteral("transcribe_failed")));
    // A reply without a code, or one that is not an object, gives an empty text here, matches
    // neither case below and ends as the general failure.
    const QString code = r.data.toObject().value(QStringLiteral("code")).toString();
    if (code == QStringLiteral("transcribe_timeout"))
        co_return timedOut();
    if (code == QStringLiteral("ai_not_configured"))
        co_return Failure(transcriptionFailure(
            code, QStringLiteral("Sesli giriş için sunucuda yapay zeka ayarı yok")));
    const QString cause = QStringLiteral("status %1 %2").arg(r.status).arg(code);
    logError(QStringLiteral("❌ Ses çözümleme hatası: ") + cause);
    co_return Failure(transcriptionFailure(QStringLiteral("transcribe_failed"), failedText, cause));
}

// Sends a null body, so no audio leaves the device and no consent is asked. The reply is dropped,
// and 10 s is the longest it is waited for.
QCoro::Task<void> TranscriptionService::warmUpTranscription()
{
    BackendClient &client = m_client ? *m_client : BackendClient::instance();
    auto call = client.invokeFunction(QStringLiteral("transcribe-audio"), QJsonValue(), 10'000);
    co_await call;
}

} // namespace kp
