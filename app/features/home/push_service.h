#pragma once

// Push messages on phones: the device's push token is registered with the backend
// ("push_token_kaydet") at start, at every sign-in and token refresh, and released at sign-out;
// a message that arrives while the program runs becomes a local notification (a join request
// also reloads the team on the home), and one the user opened leads to its place. The desktop
// has no push: start() does nothing there and nothing is ever registered.

#include "backend_client/backend_client.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class NotificationService;

/// One push message as the program reads it.
struct PushMessage
{
    std::optional<QString> messageId;
    QVariantMap data;
    /// The notification part: none for a data-only message.
    bool hasNotification = false;
    std::optional<QString> title;
    std::optional<QString> body;
    /// Differs from message to message (for a message without an id).
    qint64 notificationIdentity = 0;
};

/// The phone's push messaging.
class PushMessaging
{
public:
    virtual ~PushMessaging() = default;
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    virtual QCoro::Task<void> deleteToken() = 0;
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;
    /// Messages while running, opened messages and new tokens.
    virtual void listen(std::function<void(PushMessage)> foreground,
        std::function<void(PushMessage)> opened, std::function<void(QString)> tokenRefreshed)
        = 0;
};

class PushService : public QObject
{
    Q_OBJECT
public:
    /// A service over a messaging layer; a null one (the desktop) never runs. The platform
    /// name goes with every registered token.
    PushService(PushMessaging *messaging, BackendClient &backend,
        NotificationService &notifications, QString platform, QObject *parent = nullptr);

    static PushService &instance();

    bool canRun() const { return m_messaging != nullptr; }
    bool started() const { return m_started; }

    QCoro::Task<void> start();
    QCoro::Task<void> registerToken();
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<void> releaseToken();
    /// The home shell's team load and a granted permission prompt ask for a fresh registration.
    QCoro::Task<void> refreshTokenRegistration();
    QCoro::Task<void> onForegroundMessage(PushMessage message);

    void setTapListener(std::function<void(QVariantMap)> listener) { m_tap = std::move(listener); }
    void setJoinRequestListener(std::function<void()> listener) { m_join = std::move(listener); }

private:
    QCoro::Task<void> onAuthChanged(AuthEvent event, std::optional<BackendSession> session);

    PushMessaging *m_messaging;
    BackendClient &m_backend;
    NotificationService &m_notifications;
    QString m_platform;
    bool m_started = false;
    std::function<void(QVariantMap)> m_tap;
    std::function<void()> m_join;
    std::optional<QCoro::Task<void>> m_pendingRelease;
};

} // namespace kp
