#pragma once

// The real backend client over Qt Network: REST tables, remote procedures, edge functions,
// storage uploads and the sign-in session. Every call is asynchronous (the UI thread never
// waits), carries the "apikey" header and an "Authorization" bearer (the session's access
// token, else the public key), and ends within its time limit.
//
// Failures are results, never exceptions:
// - no answer (no connection, time-out): an OfflineFailure whose cause names the socket, so
//   the offline rule of failureFromRemoteError recognises it;
// - a REST or procedure error: a RemoteFailure with the backend's message and its code
//   ("23505", "PGRST116"); the error's details are dropped, as they may hold row values;
// - a sign-in refusal: an AuthFailure with the backend's message and its error code.
// Request bodies, tokens, keys and session text are never logged nor put into a failure.
//
// The session: kept in the SessionStore under "SUPABASE_PERSIST_SESSION_KEY", restored by
// start(), refreshed shortly before its access token expires and once when a call is refused
// with 401 (the call is then sent once more). A refused refresh drops the session and reports
// signed-out; a refresh without an answer keeps it for the next try.

#include "backend_client/backend_client.h"
#include "backend_client/session_store.h"
#include "backend_client/storage_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace kp {

/// One answer of the backend, or the lack of one.
struct HttpAnswer
{
    /// The HTTP status; 0 when no answer came.
    int status = 0;
    QByteArray body {};
    /// Set when no answer came: the network error's text (never the request).
    QString connectionError {};
    bool timedOut = false;
    bool answered() const { return status != 0; }
};

class HttpBackendClient : public BackendClient, public ObjectStorage
{
    Q_OBJECT
public:
    static inline const QString sessionKey = QStringLiteral("SUPABASE_PERSIST_SESSION_KEY");
    static inline const QString verifierKey
        = QStringLiteral("SUPABASE_PERSIST_SESSION_KEY-code-verifier");
    static constexpr qint64 kRequestTimeoutMs = 30'000;
    static constexpr qint64 kUploadTimeoutMs = 60'000;
    /// How long before the access token expires it is refreshed (at most; half the lifetime
    /// for shorter ones).
    static constexpr qint64 kRefreshMarginMs = 60'000;
    /// The limit of the refresh start() may need, well inside the start-up's 8 s.
    static constexpr qint64 kStartRefreshTimeoutMs = 5'000;

    /// url: the backend's address ("https://x.example" or "http://127.0.0.1:port"); anonKey:
    /// its public key. The store may be null: the session then lives in memory only.
    HttpBackendClient(QString url, QString anonKey, std::shared_ptr<SessionStore> store,
        QObject *parent = nullptr);
    ~HttpBackendClient() override;

    bool isConfigured() const override { return true; }
    QString baseUrl() const override { return m_address; }
    std::optional<BackendSession> currentSession() const override;
    bool initialSessionReported() const override { return m_started; }

    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override;
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override;
    QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64 timeoutMs = 20'000) override;

    // ObjectStorage
    QCoro::Task<Result<void>> upload(StorageUpload upload) override;
    QString publicUrl(const QString &bucket, const QString &path) const override;

    /// Restores the stored session (refreshing it when its token has expired) and reports
    /// the initial-session event, with or without a session.
    QCoro::Task<void> start();

    QCoro::Task<Result<BackendSession>> signInWithPassword(
        AuthIdentity who, QString password) override;
    QCoro::Task<Result<>> signOut(SignOutScope scope = SignOutScope::local) override;
    /// Creates an account; the session when the backend starts one at once (no confirmation
    /// needed), else none.
    QCoro::Task<Result<std::optional<BackendSession>>> signUp(
        AuthIdentity who, QString password, QJsonObject data = {}) override;
    /// Sends a one-time code to the address or number.
    QCoro::Task<Result<>> sendOtp(AuthIdentity who, bool createUser = false) override;
    /// Checks a one-time code of the type ("signup", "sms", "email", "phone_change",
    /// "email_change", "recovery"); a session starts when it is right.
    QCoro::Task<Result<BackendSession>> verifyOtp(
        AuthIdentity who, QString code, QString type) override;
    /// Sends the code of the type once more.
    QCoro::Task<Result<>> resend(AuthIdentity who, QString type) override;
    /// Changes the signed-in user (password, email, phone, data); reports user-updated.
    QCoro::Task<Result<BackendSession>> updateUser(QJsonObject attributes) override;
    /// Asks for the recovery e-mail with a PKCE challenge; the verifier is kept in the store
    /// until the link comes back.
    QCoro::Task<Result<>> resetPasswordForEmail(QString email, QString redirectTo) override;
    /// Exchanges the code of a recovery link for a session; reports password-recovery.
    QCoro::Task<Result<BackendSession>> exchangeRecoveryCode(QString authCode);
    /// Refreshes the session now; false when there is none or the backend refused it (the
    /// session is then dropped).
    QCoro::Task<bool> refreshSession() override;

    /// The lifetime limit of every request but uploads and functions (tests shorten it).
    void setRequestTimeoutMs(qint64 ms) { m_timeoutMs = ms; }

Q_SIGNALS:
    /// A refresh attempt ended (the waiting calls go on).
    void refreshFinished();

private:
    struct Session
    {
        QString accessToken;
        QString refreshToken;
        qint64 expiresAtMs = 0;
        qint64 lifetimeMs = 0;
        QJsonObject user;
    };

    QCoro::Task<HttpAnswer> send(QByteArray method, QString path, QString query, QByteArray body,
        QList<QPair<QByteArray, QByteArray>> headers, qint64 timeoutMs);
    /// send with the session's token; one refresh and one retry on a 401.
    QCoro::Task<HttpAnswer> sendAuthorised(QByteArray method, QString path, QString query,
        QByteArray body, QList<QPair<QByteArray, QByteArray>> headers, qint64 timeoutMs);
    QCoro::Task<HttpAnswer> authCall(QByteArray method, QString route, QString query,
        QJsonObject body, bool withSession, qint64 timeoutMs = 0);
    QCoro::Task<bool> refreshOnce();
    /// Takes a session answer; false when the body is not one.
    bool adopt(const QJsonObject &body);
    QCoro::Task<void> persist();
    QCoro::Task<void> dropSession(bool emitSignedOut);
    void scheduleRefresh();
    void announce(AuthEvent event);
    std::optional<BackendSession> publicSession() const;

    QUrl m_base;
    /// The address as given, for links that must carry it unchanged.
    QString m_address;
    QByteArray m_anonKey;
    std::shared_ptr<SessionStore> m_store;
    QNetworkAccessManager m_network;
    std::optional<Session> m_session;
    bool m_refreshing = false;
    bool m_started = false;
    bool m_lastRefreshOk = false;
    qint64 m_timeoutMs = kRequestTimeoutMs;
    QTimer m_refreshTimer;
};

/// The failure of an answer that is not a success: offline for no answer, else the backend's
/// error (REST and procedures: code and message; sign-in: error_code and msg).
AppException failureOfAnswer(const HttpAnswer &answer, FailureKind kind = FailureKind::Remote);

} // namespace kp
