/*
 * Answers the AI calls of the shop ledger app by checking the request, asking a provider over HTTP
 * and rebuilding its answer as clean JSON. handle() picks the function; parseVoice() and
 * readPhoto() go through askForJson(), transcribe() posts a multipart form and may then call
 * askForJson() as well. Both ways end in send(), which owns the time limit and the single retry
 * and hands a ProviderAnswer to a callback. Replies are therefore delivered through done, often
 * after handle() has returned. Model output is not passed on raw: the clean functions copy known
 * fields and fix their types.
 */
#include "ai_functions.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace kpb {

// Cuts the long audio text out of the body without parsing it, so the JSON parser sees a small
// document. {"audioBase64":"QUJD","language":"en"} gives the rest
// {"audioBase64":"","language":"en"} and a view of QUJD. The view points into the given body,
// which must outlive it. An empty result means that the body did not have the expected form, and
// handle() then parses it whole.
std::optional<RecordingBody> splitRecording(const QByteArray &body)
{
    const char *p = body.constData();
    const char *const end = p + body.size();
    auto space = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    // From an opening quote to past its closing one; false for one that never closes.
    auto string = [&] {
        for (++p; p < end; ++p) {
            // The character after a backslash is skipped unread, so an escaped quote does not end
            // the string.
            if (*p == '\\')
                ++p;
            else if (*p == '"')
                return ++p <= end;
        }
        return false;
    };
    // Past one value of any kind; its form is checked by the parser that reads the rest.
    auto value = [&] {
        if (p >= end)
            return false;
        if (*p == '"')
            return string();
        if (*p != '{' && *p != '[') {
            // A number, true, false or null runs to the next separator. Even a missing value
            // passes here, because the empty gap stays in the rest and the JSON parser refuses it.
            while (p < end && *p != ',' && *p != '}' && *p != ']' && *p != ' ' && *p != '\n'
                && *p != '\r' && *p != '\t')
                ++p;
            return true;
        }
        // Braces and brackets share one depth count, so a mismatched pair such as [} passes here
        // and fails in the parser. Strings are skipped whole, since a brace inside one must not
        // change the depth.
        for (int depth = 0; p < end;) {
            if (*p == '"') {
                if (!string())
                    return false;
                continue;
            }
            if (*p == '{' || *p == '[')
                ++depth;
            else if ((*p == '}' || *p == ']') && --depth == 0) {
                ++p;
                return true;
            }
            ++p;
        }
        return false;
    };
    space();
    if (p >= end || *p != '{')
        return std::nullopt;
    ++p;
    const char *audioBegin = nullptr;
    const char *audioEnd = nullptr;
    for (bool first = true;; first = false) {
        space();
        // An empty object may close at once. After a comma a key must follow, so {"a":1,} is
        // turned down.
        if (p < end && *p == '}' && first)
            break;
        if (p >= end || *p != '"')
            return std::nullopt;
        const char *key = p;
        if (!string())
            return std::nullopt;
        // The key is compared with its quotes and without unescaping. Since value() steps over
        // nested objects, the name counts at the top level alone.
        const bool audio = QByteArrayView(key, p - key) == QByteArrayView("\"audioBase64\"");
        space();
        if (p >= end || *p != ':')
            return std::nullopt;
        ++p;
        space();
        const char *start = p;
        // A second audioBase64, or one that is not a string, ends the split, because a single
        // piece of text can be cut out.
        if (audio && (audioBegin || p >= end || *p != '"'))
            return std::nullopt;
        if (!value())
            return std::nullopt;
        if (audio) {
            audioBegin = start + 1;
            audioEnd = p - 1;
            // The view is decoded as it stands, so it must hold no JSON escapes. Base64 written
            // with \/ for a slash is valid JSON; it is left to the full parser, which unescapes
            // it.
            if (QByteArrayView(audioBegin, audioEnd - audioBegin).contains('\\'))
                return std::nullopt;
        }
        space();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        if (p < end && *p == '}')
            break;
        return std::nullopt;
    }
    if (!audioBegin)
        return std::nullopt;
    // Offsets are taken from the unchanged body. The quotes stay in the rest, and so does whatever
    // follows the closing brace, which lets the parser reject trailing text.
    const qsizetype from = audioBegin - body.constData();
    const qsizetype to = audioEnd - body.constData();
    return RecordingBody { body.left(from) + body.mid(to),
        QByteArrayView(audioBegin, audioEnd - audioBegin) };
}

namespace {

const QString parseVoiceName = QStringLiteral("parse-voice-ledger");
const QString transcribeName = QStringLiteral("transcribe-audio");
const QString readPhotoName = QStringLiteral("parse-ledger-text-advanced");

/// The longest transcript read; a sentence of a shop's entry is a few hundred characters.
constexpr qsizetype maxTranscriptChars = 20'000;
/// The most catalogue entries told to the model.
constexpr qsizetype maxCatalogueEntries = 300;

HttpReply jsonReply(int status, const QJsonObject &body)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

HttpReply refusal(int status, const QString &code, const QString &message)
{
    return jsonReply(status,
        QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("error"), message } });
}

// A number sent as text, such as "5", counts as missing, as do null and an absent key. Callers
// choose their own default with value_or().
std::optional<double> finite(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

QString language(const QJsonObject &body)
{
    // Any language other than "en", including a missing one, is treated as "tr", so nothing else
    // from the request reaches the prompt or the form.
    return body.value(QStringLiteral("language")).toString() == QStringLiteral("en")
        ? QStringLiteral("en")
        : QStringLiteral("tr");
}

QString sector(const QJsonObject &body)
{
    const QString s = body.value(QStringLiteral("businessSector")).toString().left(40);
    return s.isEmpty() ? QStringLiteral("GENEL") : s;
}

/// The system text for reading a spoken ledger sentence.
QString voicePrompt(const QString &sectorName, const QString &lang)
{
    // Both values go into one arg() call, which fills the places in a single pass. A sector name
    // that itself contains %2 thus stays plain text; two chained calls would replace it.
    return QStringLiteral(
        "You read one spoken entry of a shop's credit ledger (sector: %1, language: %2). "
        "The speaker may first name the customer, then says each item: quantity, unit, "
        "product and a price that is either per unit or for the whole line. Answer with one "
        "JSON object only: {\"customerName\": text or null, \"items\": [{\"quantity\": number, "
        "\"productName\": text, \"unit\": one of adet, kg, gr, lt, mt, paket, torba, kutu, koli, "
        "çuval, şişe, demet, \"unitPrice\": number, \"totalPrice\": number, \"confidence\": "
        "number from 0 to 1}], \"unrecognizedText\": text or null}. Use 0 for a price that "
        "was not said. Write product and customer names as spoken, with capital initials.")
        .arg(sectorName, lang);
}

QString photoPrompt(const QString &sectorName, const QString &lang, const QJsonArray &catalogue)
{
    QString prompt = QStringLiteral(
        "You read a photo of a shop's handwritten credit ledger page, receipt or delivery note "
        "(sector: %1, language: %2). Answer with one JSON object only: {\"transactions\": "
        "[{\"customerName\": text or null, \"previousBalance\": number, \"items\": "
        "[{\"quantity\": number, \"productName\": text, \"unitPrice\": number, \"totalPrice\": "
        "number, \"confidence\": number from 0 to 1, \"unit\": text, \"originalLine\": text}], "
        "\"payments\": [{\"amount\": number, \"note\": text, \"originalLine\": text}], "
        "\"grandTotal\": number, \"unrecognizedLines\": [text]}], \"pageInfo\": "
        "{\"hasMultipleColumns\": boolean, \"columnCount\": integer, \"detectedBlockCount\": "
        "integer}}. One transaction per customer block.")
                         .arg(sectorName, lang);
    // The catalogue is appended after arg() has run, so a percent sign in a product name is not
    // taken for a placeholder.
    if (!catalogue.isEmpty())
        prompt += QStringLiteral(" Products of the shop with their prices, to match names: ")
            + QString::fromUtf8(QJsonDocument(catalogue).toJson(QJsonDocument::Compact));
    return prompt;
}

/// The lines the model gave, in the form the app reads; lines without a name or a quantity
/// are left out rather than failing the whole reply.
QJsonObject cleanVoiceParse(const QJsonObject &answer)
{
    QJsonArray items;
    for (const QJsonValue &v : answer.value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = v.toObject();
        const auto quantity = finite(o.value(QStringLiteral("quantity")));
        const QString name = o.value(QStringLiteral("productName")).toString().trimmed();
        // A missing, zero or negative quantity, or a name of blanks, drops this line and keeps the
        // others.
        if (!quantity || *quantity <= 0 || name.isEmpty())
            continue;
        // A missing total is worked out from the line: quantity 3 at 12.5 gives 37.5. A total that
        // the model gave as a number is kept, even when it is 0 or differs from the product.
        const double unitPrice = finite(o.value(QStringLiteral("unitPrice"))).value_or(0);
        QJsonObject item { { QStringLiteral("quantity"), *quantity },
            { QStringLiteral("productName"), name.left(200) },
            { QStringLiteral("unitPrice"), unitPrice },
            { QStringLiteral("totalPrice"),
                finite(o.value(QStringLiteral("totalPrice"))).value_or(*quantity * unitPrice) } };
        if (o.value(QStringLiteral("unit")).isString())
            item.insert(
                QStringLiteral("unit"), o.value(QStringLiteral("unit")).toString().left(20));
        // Confidence is held between 0 and 1, so 1.4 becomes 1. Without a number the key is left
        // out, unlike in the photo reading, which fills in a default.
        if (const auto c = finite(o.value(QStringLiteral("confidence"))))
            item.insert(QStringLiteral("confidence"), qBound(0.0, *c, 1.0));
        items.append(item);
    }
    QJsonObject out { { QStringLiteral("items"), items } };
    const QString customer = answer.value(QStringLiteral("customerName")).toString().trimmed();
    if (!customer.isEmpty())
        out.insert(QStringLiteral("customerName"), customer.left(200));
    return out;
}

// Numbers are turned into text, since an unread line of a page may be just an amount and the model
// may give it unquoted. Values of other kinds are dropped.
QJsonArray cleanTextList(const QJsonValue &v)
{
    QJsonArray out;
    for (const QJsonValue &e : v.toArray())
        if (e.isString())
            out.append(e.toString().left(500));
        else if (e.isDouble())
            out.append(QString::number(e.toDouble()));
    return out;
}

/// The transactions the model read, every value of the kind the app reads it as.
QJsonObject cleanPhotoReading(const QJsonObject &answer)
{
    auto number = [](const QJsonObject &o, const char *key) {
        return finite(o.value(QLatin1String(key))).value_or(0);
    };
    auto text = [](const QJsonObject &o, const char *key) {
        return o.value(QLatin1String(key)).isString()
            ? QJsonValue(o.value(QLatin1String(key)).toString().left(500))
            : QJsonValue(QJsonValue::Null);
    };
    QJsonArray transactions;
    for (const QJsonValue &tv : answer.value(QStringLiteral("transactions")).toArray()) {
        const QJsonObject t = tv.toObject();
        QJsonArray items;
        for (const QJsonValue &iv : t.value(QStringLiteral("items")).toArray()) {
            const QJsonObject i = iv.toObject();
            // With no quantity read, the line counts as one piece, so a missing total equals the
            // unit price.
            const double quantity = finite(i.value(QStringLiteral("quantity"))).value_or(1);
            const double unitPrice = number(i, "unitPrice");
            items.append(QJsonObject { { QStringLiteral("quantity"), quantity },
                { QStringLiteral("productName"),
                    i.value(QStringLiteral("productName")).toString().left(200) },
                { QStringLiteral("unitPrice"), unitPrice },
                { QStringLiteral("totalPrice"),
                    finite(i.value(QStringLiteral("totalPrice"))).value_or(quantity * unitPrice) },
                { QStringLiteral("confidence"),
                    qBound(0.0, finite(i.value(QStringLiteral("confidence"))).value_or(0.8), 1.0) },
                { QStringLiteral("unit"), text(i, "unit") },
                { QStringLiteral("originalLine"), text(i, "originalLine") } });
        }
        QJsonArray payments;
        for (const QJsonValue &pv : t.value(QStringLiteral("payments")).toArray()) {
            const QJsonObject p = pv.toObject();
            payments.append(QJsonObject { { QStringLiteral("amount"), number(p, "amount") },
                { QStringLiteral("note"), text(p, "note") },
                { QStringLiteral("originalLine"), text(p, "originalLine") } });
        }
        QJsonObject clean { { QStringLiteral("previousBalance"), number(t, "previousBalance") },
            { QStringLiteral("items"), items }, { QStringLiteral("payments"), payments },
            { QStringLiteral("grandTotal"), number(t, "grandTotal") },
            { QStringLiteral("unrecognizedLines"),
                cleanTextList(t.value(QStringLiteral("unrecognizedLines"))) } };
        // Left out rather than set to null when the model found no name, unlike the text fields of
        // the items.
        if (t.value(QStringLiteral("customerName")).isString())
            clean.insert(QStringLiteral("customerName"),
                t.value(QStringLiteral("customerName")).toString().left(200));
        transactions.append(clean);
    }
    const QJsonObject page = answer.value(QStringLiteral("pageInfo")).toObject();
    // The value is bounded to 0 to 1000 before rounding, which keeps llround within its range
    // whatever the model wrote: 2.6 becomes 3, and -4 becomes 0.
    auto whole = [&page](const char *key) {
        return qint64(
            std::llround(qBound(0.0, finite(page.value(QLatin1String(key))).value_or(0), 1000.0)));
    };
    return { { QStringLiteral("transactions"), transactions },
        { QStringLiteral("pageInfo"),
            QJsonObject { { QStringLiteral("hasMultipleColumns"),
                              page.value(QStringLiteral("hasMultipleColumns")).toBool() },
                { QStringLiteral("columnCount"), whole("columnCount") },
                { QStringLiteral("detectedBlockCount"), whole("detectedBlockCount") } } } };
}

/// The recording's name as the provider is told it: the last part of the path, plain letters.
QString audioFileName(const QString &given)
{
    // lastIndexOf gives -1 where there is no separator, and adding 1 then keeps the whole name.
    // Both separators count, as the path may come from any system: C:\ses\kayıt 1.m4a becomes
    // kay_t_1.m4a.
    QString name = given.mid(
        qMax(given.lastIndexOf(QLatin1Char('/')), given.lastIndexOf(QLatin1Char('\\'))) + 1);
    // The name is placed between quotes in a part header, so quotes and line breaks must not
    // survive.
    static const QRegularExpression odd(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(odd, QStringLiteral("_"));
    // A path that ends in a separator leaves no name, and a leading dot leaves no proper one; both
    // get the default, whose extension also sets the content type.
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) ? QStringLiteral("kayit.m4a")
                                                               : name.left(100);
}

QByteArray audioContentType(const QString &fileName)
{
    // The type follows from the extension alone, in either letter case; the audio bytes are not
    // examined.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QStringLiteral("m4a") || ext == QStringLiteral("mp4")
        || ext == QStringLiteral("aac"))
        return "audio/mp4";
    if (ext == QStringLiteral("wav"))
        return "audio/wav";
    if (ext == QStringLiteral("mp3"))
        return "audio/mpeg";
    if (ext == QStringLiteral("ogg") || ext == QStringLiteral("oga"))
        return "audio/ogg";
    if (ext == QStringLiteral("webm"))
        return "audio/webm";
    return "application/octet-stream";
}

const QString timeoutText
    = QStringLiteral("Sunucu yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin.");

} // namespace

// The outcome of one provider call. Status 0 means that no HTTP status arrived, and timedOut tells
// whether the time limit caused that or the connection failed.
struct AiFunctions::ProviderAnswer
{
    int status = 0;
    QByteArray body {};
    bool timedOut = false;
    bool connectionFailed() const { return status == 0 && !timedOut; }
    bool ok() const { return status >= 200 && status < 300; }
};

// The checks run from the file's presence through its permissions to its content, and the first
// that fails writes its reason to error, which must not be null. The key itself does not appear in
// these messages.
std::optional<QByteArray> AiProviderSettings::readKeyFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("the AI key file %1 does not exist").arg(path);
        return std::nullopt;
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One permission bit for group or others is enough to refuse the file: 0640 fails, 0600 and
    // 0400 pass.
    if (file.permissions() & others) {
        *error = QStringLiteral("the AI key file %1 may be read by others; make it 0600").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the AI key file %1").arg(path);
        return std::nullopt;
    }
    // Trimming allows the newline that editors add at the end. A line break within the text is
    // refused, because the key becomes part of a single header line.
    const QByteArray key = file.readAll().trimmed();
    if (key.isEmpty() || key.contains('\n') || key.contains('\r')) {
        *error = QStringLiteral("the AI key file %1 must hold one key on one line").arg(path);
        return std::nullopt;
    }
    return key;
}

AiFunctions::AiFunctions(AiProviderSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new QNetworkAccessManager(this))
{
    // The provider is reached directly: a proxy from the environment would see the key.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // A redirect is not followed, so the key is not sent on to another address. The 3xx status
    // then counts as a failure and ends as ai_provider_refused.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

AiFunctions::~AiFunctions() = default;

// handle() relies on this check: it sends any name it does not recognise to the photo reader. The
// name from servicesName() is not among these, as servicesReply() answers it without a provider
// call.
bool AiFunctions::serves(const QString &name)
{
    return name == parseVoiceName || name == transcribeName || name == readPhotoName;
}

const QString &AiFunctions::servicesName()
{
    static const QString name = QStringLiteral("ai-services");
    return name;
}

HttpReply AiFunctions::servicesReply() const
{
    // Without configured settings both entries are null, which tells the app that there is no
    // service to name. With them, a blank service name falls back to the host of the base URL.
    const auto notice = [this](const AiServiceNotice &service) -> QJsonValue {
        if (!m_settings.configured())
            return QJsonValue::Null;
        const QString name = service.name.trimmed();
        return QJsonObject { { QStringLiteral("name"),
                                 name.isEmpty() ? m_settings.baseUrl.host() : name },
            { QStringLiteral("location"), service.location.trimmed() } };
    };
    return jsonReply(200,
        QJsonObject { { QStringLiteral("transcription"), notice(m_settings.transcriptionService) },
            { QStringLiteral("reading"), notice(m_settings.readingService) } });
}

HttpReply AiFunctions::unauthorized(const QString &message)
{
    return refusal(401, QStringLiteral("UNAUTHORIZED"), message);
}

HttpReply AiFunctions::notConfigured(const QString &name)
{
    return refusal(503, QStringLiteral("ai_not_configured"),
        name == readPhotoName
            ? QStringLiteral("Fotoğrafla giriş için sunucuda yapay zeka ayarı yok")
            : QStringLiteral("Sesli giriş için sunucuda yapay zeka ayarı yok"));
}

// Checks run in a fixed order: warm-up, method, JSON form, then configuration. A refusal calls
// done before this method returns, while a provider answer calls it later, so callers must cope
// with both.
void AiFunctions::handle(
    const HttpRequest &request, const QString &name, std::function<void(const HttpReply &)> done)
{
    QJsonParseError e {};
    // Only a transcription is split. If the split fails, the whole body is parsed and transcribe()
    // takes the audio from the parsed object instead.
    const std::optional<RecordingBody> recording
        = name == transcribeName ? splitRecording(request.body) : std::nullopt;
    const QJsonDocument doc
        = QJsonDocument::fromJson(recording ? recording->rest : request.body, &e);
    // A call without a recording (a GET, or a POST of an empty object, which is what clients
    // that always post send) only starts the function ahead of the first recording.
    const bool warmUp = request.method == "GET"
        || (request.method == "POST" && doc.isObject() && doc.object().isEmpty());
    // This comes before the method check, since a GET is allowed here, and before the
    // configuration check, so a warm-up succeeds even with no provider set.
    if (name == transcribeName && warmUp)
        return done(jsonReply(200, QJsonObject { { QStringLiteral("ok"), true } }));
    if (request.method != "POST")
        return done(refusal(405, QStringLiteral("method_not_allowed"),
            QStringLiteral("Bu işlev POST ile çağrılır")));
    // Reached after the warm-up, so the empty body of a GET is not reported as broken JSON.
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return done(refusal(400, QStringLiteral("bad_request"), QStringLiteral("Geçersiz istek")));
    if (!m_settings.configured())
        return done(notConfigured(name));
    if (name == parseVoiceName)
        return parseVoice(doc.object(), std::move(done));
    if (name == transcribeName)
        return transcribe(doc.object(), recording ? std::optional(recording->audio) : std::nullopt,
            std::move(done));
    readPhoto(doc.object(), std::move(done));
}

namespace {

/// The reply of a provider call that did not give an answer to read.
HttpReply providerFailure(int status, bool timedOut, const QString &timeoutCode)
{
    // Tested before the status, because an aborted call often has status 0 too and would be
    // reported as unreachable.
    if (timedOut)
        return refusal(504, timeoutCode, timeoutText);
    if (status == 0)
        return refusal(502, QStringLiteral("ai_unreachable"),
            QStringLiteral("Yapay zeka hizmetine ulaşılamadı. Biraz sonra tekrar deneyin."));
    // Too many requests at the provider is told as a passing 503, which send() does not retry.
    if (status == 429)
        return refusal(503, QStringLiteral("ai_busy"),
            QStringLiteral("Yapay zeka hizmeti şu an yoğun. Biraz sonra tekrar deneyin."));
    if (status >= 500)
        return refusal(502, QStringLiteral("ai_provider_failed"),
            QStringLiteral("Yapay zeka hizmeti şu an yanıt vermiyor. Biraz sonra tekrar deneyin."));
    // What remains is a redirect or a 4xx. A 401 from the provider becomes a 502 here, so the app
    // does not mistake it for unauthorized(), which concerns its own sign-in.
    return refusal(502, QStringLiteral("ai_provider_refused"),
        QStringLiteral("Yapay zeka hizmeti isteği kabul etmedi"));
}

HttpReply unreadableAnswer()
{
    return refusal(
        502, QStringLiteral("ai_bad_answer"), QStringLiteral("Yapay zeka yanıtı okunamadı"));
}

/// The one JSON object in a chat completion's first message.
std::optional<QJsonObject> messageObject(const QByteArray &body)
{
    // A missing or mistyped step in this chain yields an empty value instead of an error, also for
    // a body that is not JSON or has no choices. The one string check below therefore covers all
    // those cases.
    const QJsonObject completion = QJsonDocument::fromJson(body).object();
    const QJsonValue content = completion.value(QStringLiteral("choices"))
                                   .toArray()
                                   .first()
                                   .toObject()
                                   .value(QStringLiteral("message"))
                                   .toObject()
                                   .value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    QString text = content.toString().trimmed();
    // Some models fence their JSON even when asked not to.
    if (text.startsWith(QStringLiteral("```"))) {
        // Drops the first line with its fence and language tag, then the closing fence if there is
        // one. With no line break indexOf gives -1, the text stays whole, and parsing fails below.
        text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        text.chop(text.endsWith(QStringLiteral("```")) ? 3 : 0);
    }
    QJsonParseError e {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

void AiFunctions::parseVoice(const QJsonObject &body, std::function<void(const HttpReply &)> done)
{
    // Both limits are checked after trimming and before the provider is asked, so an empty or
    // overlong transcript costs no call.
    const QString transcript = body.value(QStringLiteral("transcript")).toString().trimmed();
    if (transcript.isEmpty())
        return done(
            refusal(400, QStringLiteral("transcript_empty"), QStringLiteral("Boş transcript")));
    if (transcript.size() > maxTranscriptChars)
        return done(refusal(413, QStringLiteral("transcript_too_long"),
            QStringLiteral("Metin çok uzun. Kaydı parçalara bölün.")));
    // The callback captures done alone, not this object or the request, which may be gone when the
    // answer comes.
    askForJson(
        voicePrompt(sector(body), language(body)), transcript, [done](const ProviderAnswer &a) {
            if (!a.ok())
                return done(providerFailure(a.status, a.timedOut, QStringLiteral("parse_timeout")));
            const auto answer = messageObject(a.body);
            if (!answer)
                return done(unreadableAnswer());
            done(jsonReply(200, cleanVoiceParse(*answer)));
        });
}

void AiFunctions::transcribe(const QJsonObject &body, std::optional<QByteArrayView> audioText,
    std::function<void(const HttpReply &)> done)
{
    // fromRawData wraps the view without copying it, which holds because decoding is finished
    // before this method returns. On the other path, a character outside Latin-1 becomes a
    // question mark, which the decoder refuses.
    const QByteArray text = audioText
        ? QByteArray::fromRawData(audioText->data(), audioText->size())
        : body.value(QStringLiteral("audioBase64")).toString().toLatin1();
    // One invalid character fails the whole recording; without this option the decoder would skip
    // it and return damaged audio.
    const auto decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return done(refusal(400, QStringLiteral("bad_request"), QStringLiteral("Geçersiz istek")));
    if (decoded.decoded.isEmpty())
        return done(refusal(400, QStringLiteral("audio_empty"), QStringLiteral("Ses dosyası boş")));
    // Shared by the copies of post, so the bytes live until the last attempt is over.
    const auto audio = std::make_shared<QByteArray>(decoded.decoded);
    const QString fileName = audioFileName(body.value(QStringLiteral("dosyaAdi")).toString());
    const QString lang = language(body);
    const bool parse = body.value(QStringLiteral("ayristir")).toBool();
    const QString sectorName = sector(body);
    QUrl url = m_settings.baseUrl;
    // One trailing slash of the base path is dropped before the join, so /v1 and /v1/ both give
    // /v1/audio/transcriptions.
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
        + QStringLiteral("/audio/transcriptions"));
    // Builds a new form on each run, because a retry cannot reuse one that belongs to the finished
    // reply.
    auto post = [this, url, audio, fileName, lang]() {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        auto field = [multi](const QByteArray &name, const QByteArray &value) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                QByteArray("form-data; name=\"") + name + '"');
            part.setBody(value);
            multi->append(part);
        };
        field("model", m_settings.transcriptionModel.toUtf8());
        field("language", lang.toUtf8());
        // The verbose form carries the duration, which is answered below as saniye.
        field("response_format", "verbose_json");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
            QByteArray("form-data; name=\"file\"; filename=\"") + fileName.toUtf8() + '"');
        file.setHeader(QNetworkRequest::ContentTypeHeader, audioContentType(fileName));
        file.setBody(*audio);
        multi->append(file);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + m_settings.apiKey);
        QNetworkReply *reply = m_network->post(request, multi);
        // The form must exist for as long as the upload reads from it; as a child of the reply it
        // is deleted together with it.
        multi->setParent(reply);
        return reply;
    };
    QPointer<AiFunctions> self(this);
    send(post, m_settings.transcriptionTimeoutMs, 1,
        [self, done, parse, lang, sectorName](const ProviderAnswer &a) {
            if (!a.ok())
                return done(
                    providerFailure(a.status, a.timedOut, QStringLiteral("transcribe_timeout")));
            const QJsonObject answer = QJsonDocument::fromJson(a.body).object();
            if (!answer.value(QStringLiteral("text")).isString())
                return done(unreadableAnswer());
            QJsonObject reply { { QStringLiteral("transcript"),
                answer.value(QStringLiteral("text")).toString().trimmed() } };
            if (const auto seconds = finite(answer.value(QStringLiteral("duration"))))
                reply.insert(QStringLiteral("saniye"), *seconds);
            const QString transcript = reply.value(QStringLiteral("transcript")).toString();
            // The answer ends here when no lines were asked for, when nothing was said, or when
            // this object is gone. Otherwise done waits for a second provider call with its own
            // time limit.
            if (!parse || transcript.isEmpty() || !self)
                return done(jsonReply(200, reply));
            // The lines of the transcript in the same call; when they cannot be read the app
            // asks parse-voice-ledger itself, so the transcript is still answered.
            self->askForJson(voicePrompt(sectorName, lang), transcript,
                [done, reply](const ProviderAnswer &p) mutable {
                    if (p.ok())
                        if (const auto lines = messageObject(p.body))
                            reply.insert(QStringLiteral("ayristirma"), cleanVoiceParse(*lines));
                    done(jsonReply(200, reply));
                });
        });
}

void AiFunctions::readPhoto(const QJsonObject &body, std::function<void(const HttpReply &)> done)
{
    // The photo reader's failures are answered as {"error": text}, which the app shows.
    auto failed = [done](const HttpReply &r) {
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        // Only a timeout keeps its status. The others, even the 400 for a bad photo, go out as
        // 200, and the app has to look for the error key.
        done(jsonReply(r.status == 504 ? 504 : 200, o));
    };
    const QString image = body.value(QStringLiteral("imageBase64")).toString();
    // The image text is handed to the provider unchanged, so it must be inline JPEG, PNG or WebP
    // data; a web address does not match.
    static const QRegularExpression dataUrl(
        QStringLiteral("^data:image/(jpeg|png|webp);base64,[A-Za-z0-9+/]+=*$"));
    if (!dataUrl.match(image).hasMatch())
        return failed(
            refusal(400, QStringLiteral("bad_request"), QStringLiteral("Geçersiz fotoğraf")));
    QJsonArray catalogue;
    for (const QJsonValue &v : body.value(QStringLiteral("katalog")).toArray()) {
        const QJsonObject o = v.toObject();
        // The limit counts accepted entries, so those without a text name do not use it up.
        if (catalogue.size() >= maxCatalogueEntries)
            break;
        if (o.value(QStringLiteral("ad")).isString())
            catalogue.append(QJsonObject {
                { QStringLiteral("ad"), o.value(QStringLiteral("ad")).toString().left(120) },
                { QStringLiteral("fiyat"),
                    finite(o.value(QStringLiteral("fiyat"))).value_or(0) } });
    }
    // A message with an image needs a list of parts, while parseVoice() sends plain text;
    // askForJson() takes either as a JSON value.
    const QJsonArray content {
        QJsonObject { { QStringLiteral("type"), QStringLiteral("text") },
            { QStringLiteral("text"), QStringLiteral("Read this page.") } },
        QJsonObject { { QStringLiteral("type"), QStringLiteral("image_url") },
            { QStringLiteral("image_url"), QJsonObject { { QStringLiteral("url"), image } } } },
    };
    askForJson(photoPrompt(sector(body), language(body), catalogue), content,
        [failed, done](const ProviderAnswer &a) {
            if (!a.ok())
                return failed(
                    providerFailure(a.status, a.timedOut, QStringLiteral("read_timeout")));
            const auto answer = messageObject(a.body);
            if (!answer)
                return failed(unreadableAnswer());
            done(jsonReply(200, cleanPhotoReading(*answer)));
        });
}

// Wraps a system text and the user's content into one chat request. The result reaches finish
// unread; callers take the object out with messageObject().
void AiFunctions::askForJson(const QString &system, const QJsonValue &userContent, Finish finish)
{
    QUrl url = m_settings.baseUrl;
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
        + QStringLiteral("/chat/completions"));
    // Built once and captured by post, so a retry sends the same bytes. Temperature 0 keeps
    // readings of the same entry as steady as the model allows.
    const QByteArray payload = QJsonDocument(
        QJsonObject { { QStringLiteral("model"), m_settings.chatModel },
            { QStringLiteral("temperature"), 0 },
            { QStringLiteral("response_format"),
                QJsonObject { { QStringLiteral("type"), QStringLiteral("json_object") } } },
            { QStringLiteral("messages"),
                QJsonArray { QJsonObject { { QStringLiteral("role"), QStringLiteral("system") },
                                 { QStringLiteral("content"), system } },
                    QJsonObject { { QStringLiteral("role"), QStringLiteral("user") },
                        { QStringLiteral("content"), userContent } } } } })
                                   .toJson(QJsonDocument::Compact);
    auto post = [this, url, payload]() {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_settings.apiKey);
        return m_network->post(request, payload);
    };
    send(post, m_settings.chatTimeoutMs, 1, std::move(finish));
}

// Runs post and calls finish once the outcome is settled, with at most two attempts. Each attempt
// gets the full time limit: with 30000 ms, a first try that fails late and a second that times out
// take up to about 60500 ms. If this object is destroyed meanwhile, finish is not called.
void AiFunctions::send(
    std::function<QNetworkReply *()> post, int timeoutMs, int attempt, Finish finish)
{
    QNetworkReply *reply = post();
    auto timedOut = std::make_shared<bool>(false);
    // As a child of the reply, the timer goes away with it and cannot abort a later attempt.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // abort() emits finished before it returns, so the flag has to be set by then.
        reply->abort();
    });
    timer->start(timeoutMs);
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, timedOut, post, timeoutMs, attempt, finish]() {
            ProviderAnswer a;
            // Without a response the attribute is empty and becomes 0, the value that
            // connectionFailed() looks for.
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // An aborted reply is closed, and reading from it would only give a warning.
            a.body = reply->isOpen() ? reply->readAll() : QByteArray();
            a.timedOut = *timedOut;
            // Deleted later, not at once, since this code runs inside the reply's own signal.
            reply->deleteLater();
            // Only what went wrong is told, never what was sent (the key, the entry).
            if (!a.ok())
                qInfo("AI provider call %d: %s", attempt,
                    a.timedOut
                        ? "no answer in time"
                        : qPrintable(a.status == 0 ? QStringLiteral("no connection")
                                                   : QStringLiteral("status %1").arg(a.status)));
            // Repeated are a 5xx and a lost connection, which may pass quickly. A timeout is not,
            // as the user has already waited the full limit, nor is a 4xx, which the same request
            // would meet again.
            const bool again
                = attempt == 1 && !a.timedOut && (a.status >= 500 || a.connectionFailed());
            if (!again)
                return finish(a);
            // The pause of half a second is bound to this object, so no second attempt starts
            // after its destruction. Attempt 2 makes the condition above false and ends the chain.
            QTimer::singleShot(
                500, this, [this, post, timeoutMs, finish] { send(post, timeoutMs, 2, finish); });
        });
}

} // namespace kpb
