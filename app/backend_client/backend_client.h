#pragma once

// The app's view of the hosted backend: authentication, REST tables, remote procedures, edge
// functions, storage and realtime. This is the interface every feature calls; the real client
// over Qt Network comes with the sync work, and tests use fakes. While no backend is
// configured (empty address or key in the environment file) every call fails cleanly with
// "missing_supabase_url" and there is never a session.

#include "core/result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The signed-in user's session as the backend reports it.
struct BackendSession
{
    QString userId;
    QString email;
    QString phone;
    QString accessToken; // never logged
    bool emailConfirmed = false;
    /// When the phone number was confirmed; none while it is not.
    std::optional<QDateTime> phoneConfirmedAt {};
    bool operator==(const BackendSession &) const = default;
};

/// The events of the backend's auth state stream.
enum class AuthEvent {
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    passwordRecovery,
};

/// One condition of a REST request: `column op value`. Operators: "eq", "neq", "gt", "gte",
/// "lt", "lte", "in" (value is an array), "is" (value null: IS NULL; true, false). "or" and
/// "and" group other conditions: their value is the array restAnyOf / restAllOf make, and the
/// column is ignored.
struct RestFilter
{
    QString column {};
    QString op {};
    QJsonValue value {};
};

/// A condition true when any of the conditions is.
RestFilter restAnyOf(const QList<RestFilter> &conditions);
/// A condition true when all of the conditions are (for nesting inside restAnyOf).
RestFilter restAllOf(const QList<RestFilter> &conditions);

/// The answer of an edge function: its HTTP status and its body (JSON, or the text as a string
/// when the body is not JSON). An error status is an answer too: the caller reads the body.
struct FunctionResponse
{
    int status = 0;
    QJsonValue data {};
    bool isOk() const { return status >= 200 && status < 300; }
};

/// Who signs in or up: an e-mail address or a phone number (one of the two).
struct AuthIdentity
{
    QString email {};
    QString phone {};
};

/// Which sessions a sign-out ends: this one, every one of the user, or all but this one.
enum class SignOutScope { local, global, others };

/// The position of the first row the backend refused in a multi-row write, when its answer
/// named that row (a refused write of many rows is refused whole; the others can go again
/// without it); none when it named none.
std::optional<int> refusedRowIndex(const AppException &failure);
/// The failure with the refused row's position attached, as refusedRowIndex reads it back.
AppException withRefusedRow(const AppException &failure, int index);

/// One request to the backend's REST interface over a table. Values travel as JSON, never as
/// text spliced into a query.
struct RestRequest
{
    enum class Method { Select, Insert, Update, Upsert, Delete };
    Method method = Method::Select;
    QString table {};
    /// The columns to return (select, and the rows read back after a write).
    QString columns = QStringLiteral("*");
    QList<RestFilter> filters {};
    /// Ordering column; empty for none.
    QString orderBy {};
    bool ascending = true;
    bool nullsLast = true;
    /// A second ordering column for rows equal on the first (keyset paging), in the same
    /// direction and nulls placement; empty for none.
    QString thenOrderBy {};
    std::optional<int> limit {};
    /// The row (object) or rows (array) of an insert, update or upsert.
    QJsonValue body {};
    /// The column(s) whose clash turns an upsert into an update; empty for the primary key.
    QString onConflict {};
};

class BackendClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Whether an address and key were configured.
    virtual bool isConfigured() const = 0;
    /// The backend's address as configured (SUPABASE_URL, unchanged); empty without one.
    virtual QString baseUrl() const { return {}; }
    /// The current session, if any.
    virtual std::optional<BackendSession> currentSession() const = 0;
    bool isSignedIn() const { return currentSession().has_value(); }
    /// The initial-session event has been reported (a state holder made later reads the
    /// current session instead of waiting for it).
    virtual bool initialSessionReported() const { return false; }

    /// Calls a remote procedure with named parameters.
    virtual QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) = 0;
    /// Runs one REST request; answers the rows it returned as a JSON array. A failed call
    /// carries the backend's error code (such as "23505") as the failure's code. Clients
    /// without a REST interface fail with "missing_supabase_url".
    virtual QCoro::Task<Result<QJsonValue>> rest(RestRequest request);
    /// Calls an edge function with a JSON body. Any answer, whatever its status, is a success
    /// carrying status and body; only a call that got no answer (no connection, time-out)
    /// fails. Clients without functions fail with "missing_supabase_url".
    virtual QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64 timeoutMs = 20'000);

    /// Signs in with a password; the session starts and a signed-in event follows. A refusal is
    /// an AuthFailure carrying the backend's message and code.
    virtual QCoro::Task<Result<BackendSession>> signInWithPassword(
        AuthIdentity who, QString password);
    /// Ends the session (on the backend for the scope, and here unless the scope is "others");
    /// a signed-out event follows. Without an answer, or refused other than 401/403/404 (the
    /// session already ended there), the call fails and the session stays.
    virtual QCoro::Task<Result<>> signOut(SignOutScope scope = SignOutScope::local);
    /// Creates an account; the session when the backend starts one at once (no confirmation
    /// needed), else none.
    virtual QCoro::Task<Result<std::optional<BackendSession>>> signUp(
        AuthIdentity who, QString password, QJsonObject data = {});
    /// Sends a one-time code to the address or number; createUser lets the code open a new
    /// account.
    virtual QCoro::Task<Result<>> sendOtp(AuthIdentity who, bool createUser = false);
    /// Checks a one-time code of the type ("signup", "sms", "email", "phone_change",
    /// "email_change", "recovery"); a session starts when it is right.
    virtual QCoro::Task<Result<BackendSession>> verifyOtp(
        AuthIdentity who, QString code, QString type);
    /// Sends the code of the type once more.
    virtual QCoro::Task<Result<>> resend(AuthIdentity who, QString type);
    /// Changes the signed-in user (password, email, phone, data).
    virtual QCoro::Task<Result<BackendSession>> updateUser(QJsonObject attributes);
    /// Asks for the password-recovery e-mail whose link leads to redirectTo.
    virtual QCoro::Task<Result<>> resetPasswordForEmail(QString email, QString redirectTo);
    /// Refreshes the session now; false when there is none or the backend refused it.
    virtual QCoro::Task<bool> refreshSession();

    /// The process-wide client; a not-configured one until the bootstrap installs another.
    static BackendClient &instance();
    static void setInstance(BackendClient *client);

Q_SIGNALS:
    /// The session changed (signed in, refreshed, signed out).
    void sessionChanged();
    /// One event of the auth state stream with the session it brought (none when signed out).
    void authStateChanged(kp::AuthEvent event, std::optional<kp::BackendSession> session);
    /// The auth state stream reported an error; the stored session stays.
    void authStreamError(const QString &error);
};

/// The client used while no backend is configured: no session, every call fails.
class UnconfiguredBackendClient : public BackendClient
{
    Q_OBJECT
public:
    using BackendClient::BackendClient;
    bool isConfigured() const override { return false; }
    std::optional<BackendSession> currentSession() const override { return std::nullopt; }
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override;
};

} // namespace kp
