/*
 * Runs the path from a transcript to product lines: parse asks parseWithAi, which settles consent
 * and makes up to two calls of attempt, and attempt turns the backend's answer into a result or a
 * failure. The codes and status in those failures drive the retry, so failureOfFunctionReply and
 * isRetriedFunctionFailure have to agree on them. When no lines come back, parse reads the same
 * transcript with the on-device rules. parseTranscriptionReply needs neither consent nor a call,
 * as its parse is handed in. The parser holds just its two pointers, so calls share no progress
 * state.
 */
#include "features/smart_entry/voice_ledger_parser.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ai_services.h"
#include "features/smart_entry/ledger_text_rules.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace kp {

namespace {

constexpr int retryPauseMs = 500;

const QString notConfiguredCode = QStringLiteral("ai_not_configured");

/// "0:00:15.000000": the time-out as the failure's message names it.
QString durationText(int seconds)
{
    // Hours are not padded and the fraction is fixed text: 60 seconds become "0:01:00.000000".
    return QStringLiteral("%1:%2:%3.000000")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

AppException noLinesError()
{
    return voiceParseError(
        translate(QStringLiteral("Hiçbir ürün tanınamadı. Lütfen tekrar söyleyin.")));
}

/// The failure of a reading without lines: a sentence that tells of a payment is asked to be
/// taken as one (a voice entry writes goods taken, never money paid in).
AppException noLinesError(const VoiceParseResult &rules)
{
    // No payment in the rules' reading gives the general message. A payment of zero or less gets
    // the last message, which names no sum.
    if (!rules.paymentAmount)
        return noLinesError();
    if (*rules.paymentAmount > 0)
        return voiceParseError(translate(
            QStringLiteral("Bu bir ödeme: {0}. Ödemeyi müşterinin sayfasından \"Ödeme Al\" ile "
                           "kaydedin; sesli giriş yalnızca veresiye yazar."),
            { formatMoney(*rules.paymentAmount) }));
    return voiceParseError(
        translate(QStringLiteral("Bu bir ödeme. Ödemeyi müşterinin sayfasından \"Ödeme Al\" ile "
                                 "kaydedin; sesli giriş yalnızca veresiye yazar.")));
}

} // namespace

AppException failureOfFunctionReply(int status, const QJsonValue &body)
{
    // A body that is not an object becomes an empty one here, so code and message are empty and
    // the text built from the status is used.
    const QJsonObject o = body.toObject();
    const QString code = o.value(QStringLiteral("code")).toString();
    if (code == notConfiguredCode)
        return RemoteFailure(
            translate(QStringLiteral("Sesli giriş için sunucuda yapay zeka ayarı yok")), code,
            status);
    if (code == QString::fromLatin1(VoiceLedgerParser::timeoutCode)
        || code == QStringLiteral("transcribe_timeout"))
        return RemoteFailure(
            translate(
                QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin.")),
            code, status);
    QString message = o.value(QStringLiteral("error")).toString().trimmed();
    if (message.isEmpty())
        message = translate(QStringLiteral("Edge Function error: {0}"), { status });
    // A server code not handled above is replaced by one made from the status, such as
    // "function_status_503"; the status also goes along as a number, which the retry check reads.
    return RemoteFailure(message, QStringLiteral("function_status_%1").arg(status), status);
}

bool isRetriedFunctionFailure(const AppException &failure)
{
    if (failure.hasCode(QString::fromLatin1(VoiceLedgerParser::timeoutCode))
        || failure.hasCode(QStringLiteral("timeout"))
        || failure.hasCode(QStringLiteral("network_error")))
        return true;
    // The status travels as the cause of a reply's failure; a text that merely holds "50" (a
    // message naming 50 lira) is no server error.
    const QVariant status = failure.cause();
    // The type check keeps a cause that is text from being converted to a number. A 503 is tried
    // again and a 404 is not; a missing provider setting is excluded even under a 5xx status,
    // because a second call would meet the same setting.
    return failure.kind() == FailureKind::Remote && status.metaType().id() == QMetaType::Int
        && status.toInt() >= 500 && status.toInt() <= 599 && !failure.hasCode(notConfiguredCode);
}

VoiceLedgerParser::VoiceLedgerParser(BackendClient *client, AiConsentStore *consent)
    : m_client(client)
    , m_consent(consent)
{ }

VoiceLedgerParser &VoiceLedgerParser::instance()
{
    // Built on the first call with both pointers null, so the shared client and store are looked
    // up when a call needs them.
    static VoiceLedgerParser parser;
    return parser;
}

int VoiceLedgerParser::parseTimeoutSeconds(qsizetype transcriptChars)
{
    // The division drops the remainder: 199 characters still give 10 s, 1000 give 15 s, and the 60
    // s cap is reached at 10000.
    return int(qMin<qsizetype>(60, 10 + transcriptChars / 200));
}

VoiceParseResult VoiceLedgerParser::parseWithRules(const QString &transcript) const
{
    return parseLedgerTextWithRules(transcript);
}

QCoro::Task<Result<VoiceParseResult>> VoiceLedgerParser::parse(QString sector, QString transcript)
{
    if (transcript.trimmed().isEmpty())
        co_return Failure(voiceParseError(translate(QStringLiteral("Boş transcript"))));
    // Not awaited, so the parse neither waits for the flag nor depends on it; it is set for a
    // transcript with text even if no lines are found later.
    startInBackground(setStoredFlag(QString::fromLatin1(voiceTutorialFlag)),
        QStringLiteral("Ses öğreticisi işaretlenemedi: "), BackgroundFailure::line);
    // parseWithAi takes the transcript first, the reverse of this method's order. Both are
    // QString, so a swap would compile and send the sector as the sentence.
    auto ai = parseWithAi(transcript, sector);
    Result<VoiceParseResult> fromAi = co_await ai;
    std::optional<AppException> failure;
    // A success with no items is not an answer yet: the rules get their turn, and their reading
    // also decides which message is kept.
    if (fromAi.isSuccess()) {
        if (!fromAi.value().items.isEmpty())
            co_return fromAi;
        const VoiceParseResult rules = parseWithRules(transcript);
        if (!rules.items.isEmpty())
            co_return Success(rules);
        failure = noLinesError(rules);
    } else {
        failure = fromAi.failure();
    }
    // Whatever went wrong, the rules have the last word.
    const VoiceParseResult rules = parseWithRules(transcript);
    if (!rules.items.isEmpty())
        co_return Success(rules);
    // A payment found by the rules outranks the earlier failure, even a refused consent, since it
    // tells the user what to do. Otherwise a VoiceParseError keeps its own wording.
    if (rules.paymentAmount || isVoiceParseError(*failure))
        co_return Failure(rules.paymentAmount ? noLinesError(rules) : *failure);
    // What is left is a technical failure, such as a lost connection, wrapped so that callers
    // still receive a VoiceParseError.
    co_return Failure(
        voiceParseError(translate(QStringLiteral("Parse hatası: {0}"), { failure->message() })));
}

QCoro::Task<Result<VoiceParseResult>> VoiceLedgerParser::parseWithAi(
    QString transcript, QString sector)
{
    AiConsentStore &consent = m_consent ? *m_consent : AiConsentStore::instance();
    // Consent is settled before the request body is built; each answer but allowed returns here,
    // and parse then falls back to the rules.
    auto asked = consent.requestConsent();
    switch (co_await asked) {
    case AiConsentAnswer::allowed:
        break;
    case AiConsentAnswer::notSetUp:
        co_return Failure(voiceParseError(AiServiceTexts::notSetUpText()));
    case AiConsentAnswer::notLearned:
        co_return Failure(voiceParseError(AiServiceTexts::notLearnedText()));
    case AiConsentAnswer::refused:
        co_return Failure(voiceParseError(translate(QStringLiteral("Yapay zeka izni verilmedi"))));
    }
    const int timeout = parseTimeoutSeconds(transcript.size());
    const QJsonObject body { { QStringLiteral("transcript"), transcript },
        { QStringLiteral("businessSector"), sector },
        { QStringLiteral("language"), voiceLanguageCode(currentVoiceLanguage()) } };
    std::optional<AppException> last;
    for (int n = 1; n <= 2; ++n) {
        // attempt takes the body by reference; it stays valid because it lives in this coroutine,
        // which waits for the call to end.
        auto call = attempt(body, timeout);
        Result<VoiceParseResult> r = co_await call;
        if (r.isSuccess())
            co_return r;
        last = r.failure();
        // With 1000 characters, two time-outs cost 15 s + 0.5 s + 15 s, so the rules may start
        // only after about 30 s.
        if (n == 2 || !isRetriedFunctionFailure(*last))
            break;
        // The timer has to be running before it is awaited, or there is no pause. Awaiting it
        // leaves the event loop free, so the screen keeps responding.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(n * retryPauseMs);
        co_await pause;
    }
    if (!last)
        last = AppFailure(translate(QStringLiteral("AI parsing başarısız")));
    co_return Failure(*last);
}

QCoro::Task<Result<VoiceParseResult>> VoiceLedgerParser::attempt(
    const QJsonObject &body, int timeoutSeconds)
{
    BackendClient &client = m_client ? *m_client : BackendClient::instance();
    auto call = client.invokeFunction(
        QStringLiteral("parse-voice-ledger"), body, qint64(timeoutSeconds) * 1000);
    Result<FunctionResponse> reply = co_await call;
    if (reply.isFailure()) {
        // The client's general time-out gets this parser's code and a message naming the limit;
        // both codes are retried. Other failures pass unchanged, so "network_error" is still
        // recognised by the retry check.
        if (reply.failure().hasCode(QStringLiteral("timeout")))
            co_return Failure(
                AppFailure(translate(QStringLiteral("Edge Function {0} içinde yanıt vermedi"),
                               { durationText(timeoutSeconds) }),
                    QString::fromLatin1(timeoutCode)));
        co_return Failure(reply.failure());
    }
    const FunctionResponse &r = reply.value();
    if (!r.isOk())
        co_return Failure(failureOfFunctionReply(r.status, r.data));
    // A reply that counts as ok must still be exactly 200. This failure is given neither code nor
    // status, so it is not retried.
    if (r.status != 200)
        co_return Failure(
            AppFailure(translate(QStringLiteral("Edge Function error: {0}"), { r.status })));
    // An empty answer is told apart from one of the wrong form, such as an array, which gets the
    // format message below.
    if (r.data.isNull() || r.data.isUndefined()
        || (r.data.isString() && r.data.toString().isEmpty()))
        co_return Failure(AppFailure(translate(QStringLiteral("Edge Function boş yanıt döndü"))));
    if (!r.data.isObject())
        co_return Failure(AppFailure(translate(QStringLiteral("Beklenmeyen yanıt formatı"))));
    // An object without items is a success here; parse decides what an empty reading means.
    co_return voiceParseResultFromJson(r.data.toObject());
}

Result<VoiceParseResult> VoiceLedgerParser::parseTranscriptionReply(
    const QJsonObject &parse, const QString &transcript) const
{
    startInBackground(setStoredFlag(QString::fromLatin1(voiceTutorialFlag)),
        QStringLiteral("Ses öğreticisi işaretlenemedi: "), BackgroundFailure::line);
    Result<VoiceParseResult> read = voiceParseResultFromJson(parse);
    // A malformed parse is returned at once without trying the rules, unlike in parse, where they
    // follow each kind of failure.
    if (read.isFailure())
        return read;
    if (!read.value().items.isEmpty())
        return read;
    const VoiceParseResult rules = parseWithRules(transcript);
    if (!rules.items.isEmpty())
        return Success(rules);
    return Failure(noLinesError(rules));
}

} // namespace kp
