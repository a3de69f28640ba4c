#pragma once

// The server functions under /functions/v1/: "delete-user" (the caller's own account),
// "telefon-sifre-sifirla" (the phone password reset), "bakiye" (the public balance page behind a
// customer's share token) and scripted replies. The smart-entry functions are answered by
// AiFunctions (ai_functions.h). Scripts are set through the control routes and live in this
// gateway's memory, like injected faults; a scripted reply answers before any built-in
// function, the smart-entry ones included.

#include "http_types.h"

#include <QJsonArray>
#include <QString>

#include <deque>
#include <mutex>
#include <optional>

namespace kpb {

class AuthApi;
class PgConnection;

class FunctionsApi
{
public:
    explicit FunctionsApi(const AuthApi &auth)
        : m_auth(auth)
    { }

    /// Answers /functions/v1/<name>; runs on a worker thread.
    HttpReply handle(PgConnection &c, const HttpRequest &request, const QString &name);

    /// The control route "functions": POST adds a scripted reply ({"name", "status", "body",
    /// "times"}; times 0 = until cleared), GET lists the scripts and the calls received, DELETE
    /// clears both. None when what is another route.
    std::optional<HttpReply> control(const HttpRequest &request, const QString &what);

    /// The scripted reply for a call of the function, when a script is set (the call is then
    /// recorded); none otherwise.
    std::optional<HttpReply> scriptedReply(const HttpRequest &request, const QString &name);
    /// Adds a call to the list the control route shows (the last 200 calls).
    void recordCall(const HttpRequest &request, const QString &name);

private:
    struct Script
    {
        QString name;
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        int remaining = 0; // 0: every call until cleared
    };
    std::optional<Script> takeScript(const QString &name);

    const AuthApi &m_auth;
    std::mutex m_mutex;
    QList<Script> m_scripts;
    std::deque<QJsonObject> m_calls;
    static constexpr size_t callLimit = 200;
};

} // namespace kpb
