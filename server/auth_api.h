#pragma once

// The sign-in service under /auth/v1/: accounts by e-mail or phone with bcrypt password hashes,
// one-time codes delivered to the outbox, sessions with rotating refresh tokens, the recovery
// link with a code exchange, and the signed access tokens the REST layer reads ("sub", "role").
// Every call runs on a worker thread with a connection of its own; all state is in the
// database, so any gateway of the database may answer any step of a flow.

#include "http_types.h"
#include "tokens.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kpb {

class PgConnection;

/// A refusal of the sign-in service: the HTTP status, the machine-readable code and the
/// message clients match on ("Invalid login credentials", ...).
struct AuthError
{
    int status = 400;
    QString code {};
    QString message {};
    /// Extra fields of the body (for example the reasons of a weak password).
    QJsonObject extra {};
    /// For a refusal of a rate limit: the seconds until the caller may try again, sent as
    /// "Retry-After".
    int retryAfter = 0;

    /// The body in the form the caller asked for: with the header
    /// "X-Supabase-Api-Version: 2024-01-01" or later {"code": code, "message": ...}, otherwise
    /// {"code": status, "error_code": code, "msg": ...}.
    HttpReply reply(const HttpRequest &request) const;
};

/// The signed-in caller of a route that needs a live session.
struct SessionCaller
{
    QString userId {};
    QString sessionId {};
    QJsonObject claims {};
};

class AuthApi
{
public:
    explicit AuthApi(const TokenKeys &keys)
        : m_keys(keys)
    { }

    /// Answers /auth/v1/<route>. baseUrl is the gateway's own address, for the links the
    /// e-mails carry when no external address is set. Every answer names the API version its
    /// errors follow (X-Supabase-Api-Version), as the hosted service's do: a client reads an
    /// error's code ("invalid_credentials", "session_not_found", ...) only when it is named.
    HttpReply handle(PgConnection &c, const HttpRequest &request, const QString &route,
        const QString &baseUrl) const;

    /// The control routes of the service: "outbox" (GET, DELETE) and "auth-settings" (GET,
    /// PATCH). None when what is not one of them.
    std::optional<HttpReply> control(
        PgConnection &c, const HttpRequest &request, const QString &what) const;

    /// Whether the request carries a key signed with the gateway's secret (the "apikey"
    /// header, or else the bearer token); the refusal otherwise.
    std::optional<AuthError> checkApiKey(const HttpRequest &request) const;

    /// The caller of a route that needs a signed-in user: a valid bearer access token whose
    /// session and user still exist.
    std::optional<SessionCaller> requireSession(
        PgConnection &c, const HttpRequest &request, AuthError *error) const;

    /// The phone password reset: {"islem": "kod_gonder" | "sifre_yenile", ...} answered with
    /// {"durum": ...}. Codes go to the outbox; five wrong codes use a code up.
    HttpReply phonePasswordReset(
        PgConnection &c, const HttpRequest &request, const QJsonObject &body) const;

    /// Deletes the signed-in caller's account with everything only it owns.
    HttpReply deleteAccount(PgConnection &c, const SessionCaller &caller) const;

private:
    HttpReply answer(PgConnection &c, const HttpRequest &request, const QString &route,
        const QString &baseUrl) const;

    const TokenKeys &m_keys;
};

} // namespace kpb
