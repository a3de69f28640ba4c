#pragma once

// The smart-entry functions under /functions/v1/: "parse-voice-ledger" (a spoken sentence into
// product lines), "transcribe-audio" (a recording into text, and on request its lines) and
// "parse-ledger-text-advanced" (a ledger photo into transactions). Each forwards the one entry
// it is given to an AI provider the server is configured with (an OpenAI-compatible HTTP API)
// and answers in the reply forms the app reads; the provider's own words never reach the app
// unchecked.
//
// The provider's key is read from a file only its owner may read and lives only in this
// process: it is sent to the provider and to nobody else, and never written to a log or a
// reply. Without a provider every call is refused with "ai_not_configured", which the app shows
// and answers by reading the entry with its own rules.
//
// A provider call that fails with a 5xx status or a broken connection is made once more; a
// call that runs out of time is answered with 504 and the function's time-out code. The calls
// run on the gateway's thread without blocking it; nothing is stored.
//
// "ai-services" tells any holder of the public key which services read recordings and which
// read text and photos, and where, as the server's owner named them; the app shows these names
// when it asks the user's consent. Without a provider both are null: smart entry is not set up.

#include "http_types.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kpb {

/// How the server's owner names one service for the users: shown to them as given.
struct AiServiceNotice
{
    /// The service's name ("Whisper, şirket sunucusu"); empty gives the provider's host name.
    QString name {};
    /// Where it processes the data ("Türkiye", "Almanya"); may be empty.
    QString location {};
};

struct AiProviderSettings
{
    /// The provider's API address up to and including its version ("https://host/v1").
    QUrl baseUrl {};
    /// The model that reads sentences and photos (chat completions with JSON answers).
    QString chatModel = QStringLiteral("gpt-4o-mini");
    /// The model that turns speech into text (audio transcriptions).
    QString transcriptionModel = QStringLiteral("whisper-1");
    /// Sent as "Authorization: Bearer"; never logged.
    QByteArray apiKey {};
    /// How long one provider call may take.
    int chatTimeoutMs = 50'000;
    int transcriptionTimeoutMs = 300'000;
    /// The services the users are told of: the one that turns recordings into text, and the
    /// one that reads sentences and photos.
    AiServiceNotice transcriptionService {};
    AiServiceNotice readingService {};

    bool configured() const { return baseUrl.isValid() && !apiKey.isEmpty(); }

    /// Reads the key file: refused when it does not exist, is empty, or may be read or written
    /// by anyone but its owner (it must be 0600 or 0400).
    static std::optional<QByteArray> readKeyFile(const QString &path, QString *error);
};

class AiFunctions : public QObject
{
    Q_OBJECT
public:
    explicit AiFunctions(AiProviderSettings settings, QObject *parent = nullptr);
    ~AiFunctions() override;

    /// The names this class answers for signed-in users.
    static bool serves(const QString &name);
    /// The public function that names the services ("ai-services").
    static const QString &servicesName();
    /// 200 {"transcription": {"name", "location"} | null, "reading": … | null}.
    HttpReply servicesReply() const;

    /// Answers one call of a signed-in user (the caller has checked the session). done is
    /// called once, on this object's thread.
    void handle(const HttpRequest &request, const QString &name,
        std::function<void(const HttpReply &)> done);

    /// The reply that refuses a call without a signed-in user.
    static HttpReply unauthorized(const QString &message);
    /// Whether a provider is set up; without one every call is refused with notConfigured().
    bool configured() const { return m_settings.configured(); }
    /// 503 "ai_not_configured" with the text the app shows.
    static HttpReply notConfigured(const QString &name);

private:
    struct ProviderAnswer;
    using Finish = std::function<void(const ProviderAnswer &)>;

    void parseVoice(const QJsonObject &body, std::function<void(const HttpReply &)> done);
    /// audioText: the recording's Base64 text read from the body as it came; none to take it
    /// from the parsed body.
    void transcribe(const QJsonObject &body, std::optional<QByteArrayView> audioText,
        std::function<void(const HttpReply &)> done);
    void readPhoto(const QJsonObject &body, std::function<void(const HttpReply &)> done);

    /// Asks the chat model for one JSON object.
    void askForJson(const QString &system, const QJsonValue &userContent, Finish finish);
    /// Posts to the provider, once more after a 5xx or a broken connection.
    void send(std::function<QNetworkReply *()> post, int timeoutMs, int attempt, Finish finish);

    AiProviderSettings m_settings;
    QNetworkAccessManager *m_network;
};

/// A recording's JSON body with its "audioBase64" text taken out: the text as a view into the
/// body and the body with that text emptied, so that the recording is decoded from the bytes as
/// they came instead of through a parsed copy and a text copy of it (a 34 MiB recording would
/// otherwise be held four times over). None when the body is not one JSON object, lacks the
/// member, names it twice, or holds it as anything but a plain string (escapes included): such
/// a body is read whole, as any other.
struct RecordingBody
{
    QByteArray rest {};
    QByteArrayView audio {};
};
std::optional<RecordingBody> splitRecording(const QByteArray &body);

} // namespace kpb
