/*
 * Talks to the backend over HTTP: REST tables, procedures, functions, file storage and sign-in,
 * with results handed back as values or typed failures. Calls funnel into one sender; those made
 * for the user go through a wrapper that adds the session's token, renews it near expiry and
 * retries once after a 401. Sign-in style calls adopt the tokens of an answer into the shared
 * session, save it to the store and then emit the change. Renewal, started by a timer or by a
 * refused call, is serialised by a flag and a finishing signal. Coroutines that touch the client
 * after a wait first check that it still exists.
 */
#include "backend_client/http_backend_client.h"

#include "backend_client/rest_query_text.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

namespace kp {

namespace {

// Serialises arrays and objects; a scalar or null gives empty bytes, because QJsonDocument can
// hold only an array or an object at its root. Callers that need a body for null must supply one
// themselves, as invokeFunction does with "{}".
QByteArray compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return {};
}

/// The JSON of a body; a non-JSON body is its text as a string, an empty one null.
QJsonValue jsonOf(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // A bare JSON scalar (a procedure returning a number or a text).
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
        // The brackets turn a scalar into a one-element array: 42 is parsed as [42] and comes back
        // as the number 42. The size check keeps text such as 1,2 from passing as its first
        // element; it falls through to the plain string below.
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().first();
        return QString::fromUtf8(body);
    }
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// Status 0, which send leaves when no HTTP status arrived, is not a success either, so callers can
// test this alone and let failureOfAnswer tell an offline case from a refusal.
bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Encodes slashes too, so a name cannot add a level to the path: "a/b" becomes "a%2Fb". It also
// serves for query values, where & and = must not end the value.
QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

/// An object path keeps its slashes; every other character that needs it is encoded.
QString objectPath(const QString &path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// Absent, non-string, empty and unparsable values all give an empty optional, so a caller can read
// "has a value" as "a valid time was present".
std::optional<QDateTime> timeOf(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Builds the copy of the session that callers and signal listeners receive. The refresh token is
// not among the fields filled in, so it stays inside the client. A confirmation counts only if its
// timestamp parses.
BackendSession sessionOfUser(const QJsonObject &user, const QString &accessToken)
{
    BackendSession s;
    s.userId = user.value(QStringLiteral("id")).toString();
    s.email = user.value(QStringLiteral("email")).toString();
    s.phone = user.value(QStringLiteral("phone")).toString();
    s.accessToken = accessToken;
    s.emailConfirmed = timeOf(user.value(QStringLiteral("email_confirmed_at"))).has_value();
    s.phoneConfirmedAt = timeOf(user.value(QStringLiteral("phone_confirmed_at")));
    return s;
}

// The email wins when both fields are set; the phone is sent only when the email is empty. Exactly
// one of the two keys is therefore present in the body, which the sign-in methods then extend with
// their own fields.
QJsonObject identityBody(const AuthIdentity &who)
{
    QJsonObject body;
    if (!who.email.isEmpty())
        body.insert(QStringLiteral("email"), who.email.trimmed());
    else
        body.insert(QStringLiteral("phone"), who.phone.trimmed());
    return body;
}

// The URL alphabet without padding needs no further escaping. The length follows from the input:
// 48 bytes give 64 characters and 32 bytes give 43.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString scopeName(SignOutScope scope)
{
    switch (scope) {
    case SignOutScope::global:
        return QStringLiteral("global");
    case SignOutScope::others:
        return QStringLiteral("others");
    // The local scope leaves the switch and shares the final return, so a value outside the
    // enumerators also ends in the narrowest scope.
    case SignOutScope::local:
        break;
    }
    return QStringLiteral("local");
}

/// A failure that says nothing came back: the request never reached a readable answer.
AppException offlineFailure(const HttpAnswer &answer)
{
    const QString cause = answer.timedOut
        ? QStringLiteral("SocketException: Connection timed out")
        : QStringLiteral("SocketException: ") + answer.connectionError;
    return OfflineFailure(translate(QStringLiteral("İnternet bağlantısı yok")),
        answer.timedOut ? QStringLiteral("timeout") : QStringLiteral("network_error"), cause);
}

/// The index the gateway's hint on a refused multi-row write names: "the row at index N of M
/// … is the first row refused".
std::optional<int> refusedRowOfHint(const QJsonValue &hint)
{
    // Anchored at the start, so the same words later in a hint do not match. Being static, the
    // pattern is compiled once and reused.
    static const QRegularExpression pattern(
        QStringLiteral("^the row at index (\\d+) of (\\d+)\\b"));
    const QRegularExpressionMatch match = pattern.match(hint.toString());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int index = match.captured(1).toInt(&ok);
    // The index counts from zero and must lie below the total: "index 2 of 5" gives 2, while
    // "index 5 of 5" is rejected. A number too large for int fails as well: an oversized index
    // clears ok, and an oversized total converts to 0, which no index is below.
    if (!ok || index >= match.captured(2).toInt())
        return std::nullopt;
    return index;
}

} // namespace

// Turns an unsuccessful answer into the exception type callers inspect. A missing answer is
// handled first, since it has no status or body to read. A body that is not a JSON object parses
// to an empty one, so the lookups below yield empty strings and the fallbacks take over.
AppException failureOfAnswer(const HttpAnswer &answer, FailureKind kind)
{
    if (!answer.answered())
        return offlineFailure(answer);
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    const QString status = QString::number(answer.status);
    if (kind == FailureKind::Auth) {
        // Sign-in errors: {"code": status, "error_code": ..., "msg": ...} or, in the newer form,
        // {"code": "...", "message": ...}.
        QString code = body.value(QStringLiteral("error_code")).toString();
        // A numeric "code" merely repeats the HTTP status and is skipped; only a string carries an
        // error name. With neither name present the status itself becomes the code, so a bare 503
        // gives "503".
        if (code.isEmpty() && body.value(QStringLiteral("code")).isString())
            code = body.value(QStringLiteral("code")).toString();
        QString message = body.value(QStringLiteral("msg")).toString();
        if (message.isEmpty())
            message = body.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = body.value(QStringLiteral("error_description")).toString();
        if (message.isEmpty())
            message = translate(QStringLiteral("Oturum işlemi başarısız oldu"));
        return AuthFailure(message, code.isEmpty() ? status : code, answer.status);
    }
    // REST and procedures: {"code", "message", "details", "hint"}; details and hint may hold
    // row values and stay out of the failure. Only the position of the refused row of a
    // multi-row write, which the gateway's hint names, is taken from it.
    QString code = body.value(QStringLiteral("code")).toString();
    QString message = body.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = translate(QStringLiteral("Sunucu isteği başarısız oldu"));
    const RemoteFailure failure(message, code.isEmpty() ? status : code, answer.status);
    if (const std::optional<int> at = refusedRowOfHint(body.value(QStringLiteral("hint"))))
        return withRefusedRow(failure, *at);
    return failure;
}

// One trailing slash is removed from the address because the routes appended later begin with a
// slash; otherwise the joined path would contain two in a row.
HttpBackendClient::HttpBackendClient(
    QString url, QString anonKey, std::shared_ptr<SessionStore> store, QObject *parent)
    : BackendClient(parent)
    , m_base(QUrl(url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url))
    , m_address(url)
    , m_anonKey(anonKey.toUtf8())
    , m_store(std::move(store))
{
    // Requests go straight to the host, whatever proxy the application or system has configured.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // The client is passed to the lambda as a parameter rather than captured: parameters are
        // copied into the coroutine frame, while captures would die with the temporary lambda at
        // the first suspension. The QPointer covers the client being destroyed before the body
        // runs.
        startInBackground(
            [](QPointer<HttpBackendClient> self) -> QCoro::Task<void> {
                if (self) {
                    auto pending1 = self->refreshSession();
                    co_await pending1;
                }
            }(this),
            QStringLiteral("Oturum yenilemesi: "));
    });
}

HttpBackendClient::~HttpBackendClient() = default;

std::optional<BackendSession> HttpBackendClient::currentSession() const
{
    return publicSession();
}

// Rebuilt from the stored user object on each call, so a change to m_session shows at once and
// callers hold a copy they cannot use to alter the client's state.
std::optional<BackendSession> HttpBackendClient::publicSession() const
{
    if (!m_session)
        return std::nullopt;
    return sessionOfUser(m_session->user, m_session->accessToken);
}

// The single point where requests leave the client. It does not retry or look at the session, and
// it reports failures inside HttpAnswer rather than throwing. After the wait it touches only the
// reply and locals, not the client's members.
QCoro::Task<HttpAnswer> HttpBackendClient::send(QByteArray method, QString path, QString query,
    QByteArray body, QList<QPair<QByteArray, QByteArray>> headers, qint64 timeoutMs)
{
    QUrl url = m_base;
    // Tolerant mode keeps the percent escapes made by pathSegment and objectPath as they are
    // instead of encoding their percent signs again. A path in the base address is kept as a
    // prefix.
    url.setPath(m_base.path() + path, QUrl::TolerantMode);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeoutMs));
    request.setRawHeader("apikey", m_anonKey);
    // These are defaults. setRawHeader replaces a header of the same name, so the loop below lets
    // a caller put the user's token in place of the anonymous key, or a file's type in place of
    // JSON.
    request.setRawHeader("Authorization", "Bearer " + m_anonKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    // The reply belongs to the network manager, a member of this client, and is deleted with it.
    // The QPointer then turns null, which is how the code after the wait recognises a client
    // destroyed mid-request.
    QPointer<QNetworkReply> reply = m_network.sendCustomRequest(request, method, body);
    QNetworkReply *pending = reply.data();
    co_await pending;
    HttpAnswer answer;
    if (!reply) {
        answer.connectionError = QStringLiteral("Connection closed");
        co_return answer;
    }
    // Without an HTTP response the attribute is missing and converts to 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    if (!answer.answered()) {
        // An expired transfer timeout aborts the request, and Qt versions differ in reporting that
        // as a cancelled operation or as a timeout, so both count.
        answer.timedOut = reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError;
        // Qt's text names the host and the error, never the request's headers or body.
        answer.connectionError = reply->errorString();
    }
    reply->deleteLater();
    co_return answer;
}

// Sends with the user's token when there is a session and with the anonymous key otherwise. At
// most two sends happen per call, so a backend that keeps answering 401 cannot cause a loop. The
// renewal call itself must not come through here: it would find m_refreshing set and wait for its
// own end.
QCoro::Task<HttpAnswer> HttpBackendClient::sendAuthorised(QByteArray method, QString path,
    QString query, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers, qint64 timeoutMs)
{
    QPointer<HttpBackendClient> self(this);
    // A token about to expire is renewed first rather than refused by the backend.
    if (m_session && m_session->expiresAtMs <= QDateTime::currentMSecsSinceEpoch() + 5'000) {
        auto pending2 = refreshOnce();
        co_await pending2;
        if (!self)
            co_return HttpAnswer {};
    }
    // Reads the session each time it is called, so the retry picks up the renewed token. The token
    // is put first in the list, and since later entries replace earlier ones, a header given by
    // the caller would win.
    const auto withToken = [this, &headers] {
        auto all = headers;
        if (m_session)
            all.prepend({ "Authorization", "Bearer " + m_session->accessToken.toUtf8() });
        return all;
    };
    // Remembered before sending, because m_session may hold a different token by the time the
    // answer arrives. The comparison after a 401 relies on it to avoid renewing a token that is
    // already new.
    const QString tokenUsed = m_session ? m_session->accessToken : QString();
    auto pending3 = send(method, path, query, body, withToken(), timeoutMs);
    HttpAnswer answer = co_await pending3;
    if (!self || answer.status != 401 || !m_session)
        co_return answer;
    // Refused with the token this call carried: renew it once and send the call once more.
    // Another call may have renewed it in the meantime; then only the retry is needed.
    if (m_session->accessToken == tokenUsed) {
        auto pending4 = refreshOnce();
        const bool renewed = co_await pending4;
        // When renewal fails the caller gets the original 401 answer, not the failure of the
        // renewal.
        if (!self || !renewed)
            co_return answer;
    }
    auto pending5 = send(method, path, query, body, withToken(), timeoutMs);
    answer = co_await pending5;
    co_return answer;
}

// Returns the parsed body on any 2xx status, with JSON null for an empty body, so a write that
// returns no rows is still a success.
QCoro::Task<Result<QJsonValue>> HttpBackendClient::rest(RestRequest request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    const QByteArray prefer = restPreferHeader(request);
    if (!prefer.isEmpty())
        headers.append({ "Prefer", prefer });
    // Reads and deletes carry everything in the query string and send no body.
    const QByteArray body = request.method == RestRequest::Method::Select
            || request.method == RestRequest::Method::Delete
        ? QByteArray()
        : compactJson(request.body);
    auto pending6 = sendAuthorised(restHttpMethod(request),
        QStringLiteral("/rest/v1/") + pathSegment(request.table), restQueryString(request), body,
        headers, m_timeoutMs);
    HttpAnswer answer = co_await pending6;
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer));
    co_return Success(jsonOf(answer.body));
}

// The parameters are sent as a JSON object even when there are none, in which case the body is
// "{}".
QCoro::Task<Result<QJsonValue>> HttpBackendClient::rpc(QString name, QJsonObject params)
{
    auto pending7 = sendAuthorised("POST", QStringLiteral("/rest/v1/rpc/") + pathSegment(name),
        QString(), QJsonDocument(params).toJson(QJsonDocument::Compact), {}, m_timeoutMs);
    HttpAnswer answer = co_await pending7;
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer));
    co_return Success(jsonOf(answer.body));
}

QCoro::Task<Result<FunctionResponse>> HttpBackendClient::invokeFunction(
    QString name, QJsonValue body, qint64 timeoutMs)
{
    const QByteArray payload
        = body.isNull() || body.isUndefined() ? QByteArray("{}") : compactJson(body);
    auto pending8 = sendAuthorised("POST", QStringLiteral("/functions/v1/") + pathSegment(name),
        QString(), payload, {}, timeoutMs);
    HttpAnswer answer = co_await pending8;
    // Unlike rest and rpc, an HTTP error status is not a Failure here: the function's own status
    // and body are handed on for the caller to judge. Only a missing answer fails, so callers must
    // look at the status inside a Success.
    if (!answer.answered())
        co_return Failure(failureOfAnswer(answer));
    co_return Success(FunctionResponse { answer.status, jsonOf(answer.body) });
}

QCoro::Task<Result<void>> HttpBackendClient::upload(StorageUpload upload)
{
    QFile file(upload.filePath);
    if (!file.open(QIODevice::ReadOnly))
        co_return Failure(StorageFailure(
            translate(QStringLiteral("Dosya okunamadı")), QStringLiteral("file_unreadable")));
    // The whole file is held in memory while it is sent, which also lets sendAuthorised send the
    // same bytes a second time after a 401.
    const QByteArray bytes = file.readAll();
    file.close();
    // This Content-Type replaces the JSON default set by send; without it the backend would be
    // told that the file is JSON.
    QList<QPair<QByteArray, QByteArray>> headers {
        { "Content-Type",
            upload.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                         : upload.contentType.toUtf8() },
        { "x-upsert", upload.overwrite ? QByteArray("true") : QByteArray("false") },
    };
    if (!upload.cacheControl.isEmpty())
        headers.append({ "Cache-Control", upload.cacheControl.toUtf8() });
    auto pending9 = sendAuthorised("POST",
        QStringLiteral("/storage/v1/object/") + pathSegment(upload.bucket) + QLatin1Char('/')
            + objectPath(upload.path),
        QString(), bytes, headers, kUploadTimeoutMs);
    HttpAnswer answer = co_await pending9;
    if (!answer.answered())
        co_return Failure(failureOfAnswer(answer));
    if (!isSuccess(answer.status)) {
        // The refusal is decoded like a REST error, then rebuilt as a StorageFailure with the same
        // message, code and status. A missing answer keeps its offline type through the branch
        // above.
        const AppException e = failureOfAnswer(answer);
        co_return Failure(StorageFailure(e.message(), e.code(), answer.status));
    }
    co_return Success();
}

// Only assembles the address; no request is made, so a result does not show that the object exists
// or is public.
QString HttpBackendClient::publicUrl(const QString &bucket, const QString &path) const
{
    return m_base.toString() + QStringLiteral("/storage/v1/object/public/") + pathSegment(bucket)
        + QLatin1Char('/') + objectPath(path);
}

// --- The session ---------------------------------------------------------------------------

QCoro::Task<HttpAnswer> HttpBackendClient::authCall(QByteArray method, QString route, QString query,
    QJsonObject body, bool withSession, qint64 timeoutMs)
{
    // Zero or a negative value selects the client's normal timeout; start passes its own limit
    // instead.
    if (timeoutMs <= 0)
        timeoutMs = m_timeoutMs;
    const QByteArray payload
        = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    // With the session, the call gains the token, early renewal and the single retry. Without it,
    // the anonymous key is used, which is what token requests need, since they run before a
    // session exists or while it is being renewed.
    if (withSession) {
        auto pending10 = sendAuthorised(
            method, QStringLiteral("/auth/v1/") + route, query, payload, {}, timeoutMs);
        HttpAnswer a = co_await pending10;
        co_return a;
    }
    auto pending11
        = send(method, QStringLiteral("/auth/v1/") + route, query, payload, {}, timeoutMs);
    HttpAnswer a = co_await pending11;
    co_return a;
}

// Accepts both a token answer from the backend and the JSON written by persist. Both tokens must
// be present; otherwise it returns false and leaves the current session and timer untouched. On
// success it replaces the session and restarts the timer, but saving and announcing are left to
// the caller.
bool HttpBackendClient::adopt(const QJsonObject &body)
{
    const QString access = body.value(QStringLiteral("access_token")).toString();
    const QString refresh = body.value(QStringLiteral("refresh_token")).toString();
    if (access.isEmpty() || refresh.isEmpty())
        return false;
    Session s;
    s.accessToken = access;
    s.refreshToken = refresh;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 expiresIn = body.value(QStringLiteral("expires_in")).toInteger(3600);
    const qint64 expiresAt = body.value(QStringLiteral("expires_at")).toInteger(0);
    // The absolute expiry comes in seconds and wins when present: 1,000 becomes 1,000,000 ms.
    // Otherwise it is counted from now, with an hour assumed when expires_in is missing too.
    s.expiresAtMs = expiresAt > 0 ? expiresAt * 1000 : now + expiresIn * 1000;
    // Saved sessions carry lifetime_ms and no expires_in. Without this branch a restored token
    // would be given the default hour as its lifetime, and the refresh margin would be worked out
    // from the wrong figure.
    s.lifetimeMs = body.contains(QStringLiteral("lifetime_ms"))
        ? body.value(QStringLiteral("lifetime_ms")).toInteger()
        : expiresIn * 1000;
    s.user = body.value(QStringLiteral("user")).toObject();
    m_session = s;
    scheduleRefresh();
    return true;
}

void HttpBackendClient::scheduleRefresh()
{
    m_refreshTimer.stop();
    if (!m_session)
        return;
    // Capping the margin at half the lifetime keeps a short-lived token from being due the moment
    // it is issued: with 60 seconds of life the margin is at most 30, leaving at least 30 before
    // renewal.
    const qint64 margin = std::min(kRefreshMarginMs, m_session->lifetimeMs / 2);
    const qint64 due = m_session->expiresAtMs - margin - QDateTime::currentMSecsSinceEpoch();
    // A time already past becomes 0, which fires on the next pass of the event loop. The upper
    // limit of a day, 86,400,000 ms, also keeps the conversion to int from overflowing.
    m_refreshTimer.start(int(std::clamp<qint64>(due, 0, 24LL * 3600 * 1000)));
}

QCoro::Task<void> HttpBackendClient::persist()
{
    if (!m_store || !m_session)
        co_return;
    // The keys match those adopt reads, so the two must change together. Dividing the expiry by
    // 1000 drops the milliseconds, so a restored session may seem to expire up to 999 ms early but
    // not late.
    const QJsonObject stored {
        { QStringLiteral("access_token"), m_session->accessToken },
        { QStringLiteral("refresh_token"), m_session->refreshToken },
        { QStringLiteral("expires_at"), m_session->expiresAtMs / 1000 },
        { QStringLiteral("lifetime_ms"), m_session->lifetimeMs },
        { QStringLiteral("user"), m_session->user },
    };
    // This local copy keeps the store alive until the write ends, even if the client is destroyed
    // meanwhile.
    std::shared_ptr<SessionStore> store = m_store;
    auto pending12 = store->writeItem(sessionKey, QString::fromUtf8(compactJson(stored)));
    co_await pending12;
}

QCoro::Task<void> HttpBackendClient::dropSession(bool emitSignedOut)
{
    const bool had = m_session.has_value();
    // Memory is cleared and the timer stopped before the first wait, so calls that run while the
    // store is working already see a signed-out client.
    m_session.reset();
    m_refreshTimer.stop();
    QPointer<HttpBackendClient> self(this);
    if (std::shared_ptr<SessionStore> store = m_store) {
        auto pending13 = store->removeItem(sessionKey);
        co_await pending13;
    }
    // Announced only if there was a session to lose, so a second drop in a row emits nothing.
    if (self && had && emitSignedOut)
        announce(AuthEvent::signedOut);
}

void HttpBackendClient::announce(AuthEvent event)
{
    emit sessionChanged();
    // The session is read at the moment of emitting, so m_session must already be in its final
    // state; after a drop listeners receive an empty optional.
    emit authStateChanged(event, publicSession());
}

// Restores the saved session, renews it if needed and ends with initialSession, which is emitted
// with or without a session. Problems on the way are dropped quietly rather than announced as a
// sign-out, since listeners have not yet been told of any session.
QCoro::Task<void> HttpBackendClient::start()
{
    QPointer<HttpBackendClient> self(this);
    std::optional<QString> stored;
    if (std::shared_ptr<SessionStore> store = m_store) {
        auto pending14 = store->readItem(sessionKey);
        stored = co_await pending14;
    }
    if (!self)
        co_return;
    // A sign-in that completed while the store was being read is kept; the saved session does not
    // overwrite it.
    if (stored && !m_session) {
        const QJsonObject body = QJsonDocument::fromJson(stored->toUtf8()).object();
        if (!adopt(body)) {
            logLine(
                QStringLiteral("⚠️ Kayıtlı oturum okunamadı; oturum kapalı başlıyor"));
            auto pending15 = dropSession(false);
            co_await pending15;
            if (!self)
                co_return;
        } else if (m_session->expiresAtMs <= QDateTime::currentMSecsSinceEpoch() + 5'000) {
            // An expired token is renewed before the app sees the session; without an answer
            // the session stays and the next call tries again.
            m_refreshTimer.stop();
            m_refreshing = true;
            auto pending16 = authCall("POST", QStringLiteral("token"),
                QStringLiteral("grant_type=refresh_token"),
                QJsonObject { { QStringLiteral("refresh_token"), m_session->refreshToken } }, false,
                kStartRefreshTimeoutMs);
            const HttpAnswer answer = co_await pending16;
            if (!self)
                co_return;
            m_refreshing = false;
            if (isSuccess(answer.status) && adopt(QJsonDocument::fromJson(answer.body).object())) {
                auto pending17 = persist();
                co_await pending17;
            } else if (answer.status >= 400 && answer.status < 500) {
                logLine(QStringLiteral("🔄 Kayıtlı oturum yenilenemedi; oturum kapatıldı"));
                auto pending18 = dropSession(false);
                co_await pending18;
            } else if (self) {
                // Offline at start: the session stays (the app works on) and renewal is tried
                // again shortly.
                logLine(QStringLiteral("🔄 Kayıtlı oturum şimdi yenilenemedi; oturum korunuyor"));
                m_refreshTimer.start(10'000);
            }
            if (!self)
                co_return;
            // The outcome must be stored before the signal, because waiters in refreshOnce read it
            // when they wake.
            m_lastRefreshOk = m_session.has_value() && isSuccess(answer.status);
            emit refreshFinished();
        }
    }
    m_started = true;
    announce(AuthEvent::initialSession);
}

QCoro::Task<bool> HttpBackendClient::refreshSession()
{
    auto pending19 = refreshOnce();
    const bool ok = co_await pending19;
    co_return ok;
}

// Renews the tokens and returns whether new ones were adopted. Every path past the flag on which
// the client survives clears it and emits refreshFinished; a new early return that skipped this
// would leave later callers waiting.
QCoro::Task<bool> HttpBackendClient::refreshOnce()
{
    QPointer<HttpBackendClient> self(this);
    if (m_refreshing) {
        // One refresh at a time: a second caller waits for the running one's outcome.
        auto pending20 = nextSignal(this, &HttpBackendClient::refreshFinished);
        co_await pending20;
        co_return self &&m_lastRefreshOk;
    }
    if (!m_session)
        co_return false;
    m_refreshing = true;
    m_refreshTimer.stop();
    // Sent without the session, because sendAuthorised could react to a 401 by calling back into
    // this method, which would then wait for itself.
    auto pending21
        = authCall("POST", QStringLiteral("token"), QStringLiteral("grant_type=refresh_token"),
            QJsonObject { { QStringLiteral("refresh_token"), m_session->refreshToken } }, false);
    const HttpAnswer answer = co_await pending21;
    if (!self)
        co_return false;
    bool ok = false;
    if (isSuccess(answer.status) && adopt(QJsonDocument::fromJson(answer.body).object())) {
        ok = true;
        auto pending22 = persist();
        co_await pending22;
        if (!self)
            co_return false;
        announce(AuthEvent::tokenRefreshed);
    } else if (answer.answered() && answer.status >= 400 && answer.status < 500) {
        // The backend refused the refresh token: the session is over.
        logLine(QStringLiteral("🔄 Oturum yenilenemedi; oturum kapatıldı"));
        auto pending23 = dropSession(true);
        co_await pending23;
        if (!self)
            co_return false;
    } else {
        // No answer (or a server fault): the session stays; the next call tries again.
        logLine(QStringLiteral("🔄 Oturum yenilemesi yanıt almadı; oturum korunuyor"));
        if (m_session) {
            // The retry comes after 10 seconds, or sooner for short-lived tokens: a lifetime of
            // 3,600,000 ms gives 10,000, one of 20,000 ms gives 5,001. Adding 1 keeps the delay
            // above zero for tiny lifetimes.
            m_refreshTimer.start(int(std::min<qint64>(10'000, m_session->lifetimeMs / 4 + 1)));
        }
    }
    m_refreshing = false;
    m_lastRefreshOk = ok;
    // Waiters resume from this signal, so the flag and the outcome are updated first; otherwise a
    // waiter could read the result of an earlier renewal.
    emit refreshFinished();
    co_return ok;
}

QCoro::Task<Result<BackendSession>> HttpBackendClient::signInWithPassword(
    AuthIdentity who, QString password)
{
    QPointer<HttpBackendClient> self(this);
    QJsonObject body = identityBody(who);
    body.insert(QStringLiteral("password"), password);
    auto pending24 = authCall(
        "POST", QStringLiteral("token"), QStringLiteral("grant_type=password"), body, false);
    const HttpAnswer answer = co_await pending24;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    // A 2xx answer without both tokens is treated as a failed sign-in too; nothing has been
    // adopted at that point, so an earlier session remains.
    if (!isSuccess(answer.status) || !adopt(QJsonDocument::fromJson(answer.body).object()))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    auto pending25 = persist();
    co_await pending25;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    // Listeners are told after the save has finished, so the store has been written by the time
    // they react.
    announce(AuthEvent::signedIn);
    co_return Success(*publicSession());
}

// With no session there is nothing to end and the result is a success without a request.
QCoro::Task<Result<>> HttpBackendClient::signOut(SignOutScope scope)
{
    QPointer<HttpBackendClient> self(this);
    if (!m_session)
        co_return Success();
    auto pending26 = authCall(
        "POST", QStringLiteral("logout"), QStringLiteral("scope=") + scopeName(scope), {}, true);
    const HttpAnswer answer = co_await pending26;
    if (!self)
        co_return Success();
    // Ending the other sessions keeps this one.
    if (scope == SignOutScope::others) {
        if (!isSuccess(answer.status))
            co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
        co_return Success();
    }
    // A 401, 403 or 404 says the session has already ended there. Without an answer, or with
    // any other refusal, the session is still alive on the backend: it stays here too, so the
    // user remains signed in and can try again, rather than being signed out on this device
    // only while the caller believes the sign-out failed.
    const bool endedThere = isSuccess(answer.status) || answer.status == 401 || answer.status == 403
        || answer.status == 404;
    if (!endedThere)
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    // If the call's own renewal was refused, the session has already been dropped and announced.
    // This second drop then finds none and does not emit signedOut again.
    auto pending27 = dropSession(true);
    co_await pending27;
    co_return Success();
}

QCoro::Task<Result<std::optional<BackendSession>>> HttpBackendClient::signUp(
    AuthIdentity who, QString password, QJsonObject data)
{
    QPointer<HttpBackendClient> self(this);
    QJsonObject body = identityBody(who);
    body.insert(QStringLiteral("password"), password);
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    auto pending28 = authCall("POST", QStringLiteral("signup"), QString(), body, false);
    const HttpAnswer answer = co_await pending28;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    // An accepted sign-up without tokens created no session, for instance while a confirmation is
    // pending. It is a success with an empty optional, and no event is emitted, so callers must
    // test the value before using it.
    if (!adopt(QJsonDocument::fromJson(answer.body).object()))
        co_return Success(std::optional<BackendSession>());
    auto pending29 = persist();
    co_await pending29;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    announce(AuthEvent::signedIn);
    co_return Success(publicSession());
}

// Requests a code and leaves the session alone; verifyOtp is the step that signs in. Nothing of
// the client is used after the wait, so no check for its destruction is needed.
QCoro::Task<Result<>> HttpBackendClient::sendOtp(AuthIdentity who, bool createUser)
{
    QJsonObject body = identityBody(who);
    body.insert(QStringLiteral("create_user"), createUser);
    auto pending30 = authCall("POST", QStringLiteral("otp"), QString(), body, false);
    const HttpAnswer answer = co_await pending30;
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    co_return Success();
}

QCoro::Task<Result<BackendSession>> HttpBackendClient::verifyOtp(
    AuthIdentity who, QString code, QString type)
{
    QPointer<HttpBackendClient> self(this);
    QJsonObject body = identityBody(who);
    // Trimmed because a pasted code often brings spaces or a line break with it.
    body.insert(QStringLiteral("token"), code.trimmed());
    body.insert(QStringLiteral("type"), type);
    auto pending31 = authCall("POST", QStringLiteral("verify"), QString(), body, false);
    const HttpAnswer answer = co_await pending31;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    if (!isSuccess(answer.status) || !adopt(QJsonDocument::fromJson(answer.body).object()))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    auto pending32 = persist();
    co_await pending32;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    // Both kinds leave the user with a working session. The separate event lets the app tell a
    // recovery, where a new password is to be set, from an ordinary sign-in.
    announce(
        type == QStringLiteral("recovery") ? AuthEvent::passwordRecovery : AuthEvent::signedIn);
    co_return Success(*publicSession());
}

QCoro::Task<Result<>> HttpBackendClient::resend(AuthIdentity who, QString type)
{
    QJsonObject body = identityBody(who);
    body.insert(QStringLiteral("type"), type);
    auto pending33 = authCall("POST", QStringLiteral("resend"), QString(), body, false);
    const HttpAnswer answer = co_await pending33;
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    co_return Success();
}

QCoro::Task<Result<BackendSession>> HttpBackendClient::updateUser(QJsonObject attributes)
{
    QPointer<HttpBackendClient> self(this);
    if (!m_session)
        co_return Failure(AuthFailure(
            translate(QStringLiteral("Oturum bulunamadı")), QStringLiteral("session_missing")));
    auto pending34 = authCall("PUT", QStringLiteral("user"), QString(), attributes, true);
    const HttpAnswer answer = co_await pending34;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    // Checked again because the wait may have ended the session: a refused renewal inside the
    // call, or a sign-out running alongside it, clears m_session.
    if (!m_session)
        co_return Failure(AuthFailure(
            translate(QStringLiteral("Oturum bulunamadı")), QStringLiteral("session_missing")));
    // The answer replaces the stored user as a whole rather than being merged into it; the tokens
    // and their expiry stay as they were.
    m_session->user = QJsonDocument::fromJson(answer.body).object();
    auto pending35 = persist();
    co_await pending35;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    announce(AuthEvent::userUpdated);
    co_return Success(*publicSession());
}

// First half of a PKCE exchange: the secret verifier stays in the store and only its SHA-256 hash
// goes to the backend. exchangeRecoveryCode later presents the verifier to prove that the same
// client asked for the reset.
QCoro::Task<Result<>> HttpBackendClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    // The buffer starts uninitialised, and the loop fills each byte from the operating system's
    // random source. The 48 bytes become a 64-character verifier, within the 43 to 128 that PKCE
    // allows.
    QByteArray random(48, Qt::Uninitialized);
    for (char &c : random)
        c = char(QRandomGenerator::system()->bounded(256));
    const QString verifier = base64Url(random);
    const QString challenge
        = base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    // Saved before the request goes out, so the verifier is in place when the emailed link comes
    // back. A new request overwrites the verifier of the previous one.
    if (std::shared_ptr<SessionStore> store = m_store) {
        auto pending36 = store->writeItem(verifierKey, verifier);
        co_await pending36;
    }
    const QJsonObject body { { QStringLiteral("email"), email.trimmed() },
        { QStringLiteral("code_challenge"), challenge },
        { QStringLiteral("code_challenge_method"), QStringLiteral("s256") } };
    const QString query = redirectTo.isEmpty()
        ? QString()
        : QStringLiteral("redirect_to=") + pathSegment(redirectTo);
    auto pending37 = authCall("POST", QStringLiteral("recover"), query, body, false);
    const HttpAnswer answer = co_await pending37;
    if (!isSuccess(answer.status))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    co_return Success();
}

// Second half of the reset: trades the code from the link, together with the stored verifier, for
// a session. It must follow resetPasswordForEmail using the same store.
QCoro::Task<Result<BackendSession>> HttpBackendClient::exchangeRecoveryCode(QString authCode)
{
    QPointer<HttpBackendClient> self(this);
    std::optional<QString> verifier;
    std::shared_ptr<SessionStore> store = m_store;
    if (store) {
        auto pending38 = store->readItem(verifierKey);
        verifier = co_await pending38;
    }
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    // Without the verifier the exchange cannot succeed, so the failure is produced here and no
    // request is sent.
    if (!verifier || verifier->isEmpty())
        co_return Failure(AuthFailure(translate(QStringLiteral("Bağlantının süresi dolmuş")),
            QStringLiteral("flow_state_not_found")));
    auto pending39 = authCall("POST", QStringLiteral("token"), QStringLiteral("grant_type=pkce"),
        QJsonObject { { QStringLiteral("auth_code"), authCode },
            { QStringLiteral("code_verifier"), *verifier } },
        false);
    const HttpAnswer answer = co_await pending39;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    if (!isSuccess(answer.status) || !adopt(QJsonDocument::fromJson(answer.body).object()))
        co_return Failure(failureOfAnswer(answer, FailureKind::Auth));
    // The verifier is removed only once the session has been adopted, so a failed exchange, such
    // as one made offline, can be tried again with the same link.
    if (store) {
        auto pending40 = store->removeItem(verifierKey);
        co_await pending40;
    }
    auto pending41 = persist();
    co_await pending41;
    if (!self)
        co_return Failure(AppFailure(QStringLiteral("client gone")));
    announce(AuthEvent::passwordRecovery);
    co_return Success(*publicSession());
}

} // namespace kp
