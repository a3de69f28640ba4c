#pragma once

// The app's view of the hosted backend: authentication, REST tables, remote procedures, edge
// functions, storage and realtime. This is the interface every feature calls; the real client
// over Qt Network comes with the sync work, and tests use fakes. While no backend is
// configured (empty address or key in the environment file) every call fails cleanly with
// "missing_supabase_url" and there is never a session.

#include "shared/result.h"

#include <QJsonObject>
#include <QJsonValue>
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
    bool operator==(const BackendSession &) const = default;
};

class BackendClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Whether an address and key were configured.
    virtual bool isConfigured() const = 0;
    /// The current session, if any.
    virtual std::optional<BackendSession> currentSession() const = 0;
    bool isSignedIn() const { return currentSession().has_value(); }

    /// Calls a remote procedure with named parameters.
    virtual QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) = 0;

    /// The process-wide client; a not-configured one until the bootstrap installs another.
    static BackendClient &instance();
    static void setInstance(BackendClient *client);

Q_SIGNALS:
    /// The session changed (signed in, refreshed, signed out).
    void sessionChanged();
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
