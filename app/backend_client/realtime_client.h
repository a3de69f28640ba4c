#pragma once

// The realtime client: change channels of the backend over one WebSocket per client, in the
// Phoenix v1 JSON form. A channel is created by name, given "postgres_changes" listeners
// (event, schema, table, filter) and subscribed with a status callback; its statuses are
// subscribed, channel error (with the server's reason), timed out and closed.
//
// What the client keeps up on its own:
// - one socket, opened by the first subscription and kept open while channels exist;
// - a heartbeat; a heartbeat left unanswered until the next one is due counts the socket as
//   dead;
// - a lost socket is opened again with a growing delay, and every channel that was joined or
//   joining joins again on the new socket (its listeners unchanged);
// - a channel whose join failed, timed out or was broken by the server joins again after a
//   growing delay while the socket is up; a channel the server closed, or one the app left,
//   stays closed;
// - the access token: every join carries the current one, and a new one (after a refresh) is
//   sent to every joined channel. followSession() keeps it in step with the HTTP client.
//
// Nothing the client logs carries the join payload, a token or the socket's address (which
// holds the public key).

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;

namespace kp {

class BackendClient;
class RealtimeClient;

enum class ChannelStatus {
    subscribed,
    channelError,
    timedOut,
    closed,
};

/// One "postgres_changes" listener's choice of changes.
struct ChangeFilter
{
    /// "*", "INSERT", "UPDATE" or "DELETE".
    QString event = QStringLiteral("*");
    QString schema = QStringLiteral("public");
    QString table {};
    /// PostgREST form, e.g. "business_id=eq.B"; empty for every row.
    QString filter {};
};

/// One row change as delivered to a listener.
struct RealtimeChange
{
    /// "INSERT", "UPDATE" or "DELETE".
    QString type {};
    QString schema {};
    QString table {};
    /// The new row (empty for a deletion).
    QJsonObject record {};
    /// The old row as far as the server names it (the key for an update, the row for a deletion).
    QJsonObject oldRecord {};
    QString commitTimestamp {};
};

using ChangeCallback = std::function<void(const RealtimeChange &)>;
/// The status and, for a channel error, the server's reason (empty otherwise).
using StatusCallback = std::function<void(ChannelStatus, const QString &error)>;

class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    enum class State {
        idle,
        joining,
        joined,
        errored,
        leaving,
        closed,
    };

    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }

    /// Adds a listener; only before subscribe() (the server learns the listeners at the join).
    RealtimeChannel &onChanges(ChangeFilter filter, ChangeCallback callback);
    /// Joins the channel; the callback hears every status from now on.
    void subscribe(StatusCallback callback = {});
    /// Leaves the channel; the status callback hears closed.
    void unsubscribe();

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString name);

    struct Listener
    {
        ChangeFilter filter;
        ChangeCallback callback;
        /// The server's id for this binding, from the join reply; 0 before.
        int serverId = 0;
    };

    QJsonObject joinPayload() const;
    void sendJoin();
    void onReply(const QString &ref, const QJsonObject &payload);
    void onMessage(const QString &event, const QJsonObject &payload, const QString &ref);
    void onSocketLost();
    void fail(ChannelStatus status, const QString &reason);
    void report(ChannelStatus status, const QString &reason = {});
    void deliver(const QJsonObject &payload);

    RealtimeClient *m_client;
    QString m_name;
    State m_state = State::idle;
    QList<Listener> m_listeners;
    StatusCallback m_status;
    QString m_joinRef;
    QString m_leaveRef;
    /// The token the pending join carries (compared with the current one when it is answered).
    QString m_joinToken;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
    int m_rejoinAttempt = 0;
};

class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    /// The waits of the client; tests shorten them.
    struct Timing
    {
        /// How long a join waits for its reply before the channel reports timed out.
        int joinTimeoutMs = 10'000;
        int heartbeatMs = 25'000;
        /// Delays of the n-th reconnect or rejoin in a row; the last one repeats.
        QList<int> backoffMs { 1'000, 2'000, 5'000, 10'000 };
    };

    /// url: the backend's address ("https://x.example"); anonKey: its public key, used as the
    /// token while nobody is signed in.
    RealtimeClient(QString url, QString anonKey, QObject *parent = nullptr);
    ~RealtimeClient() override;

    void setTiming(Timing timing) { m_timing = std::move(timing); }
    const Timing &timing() const { return m_timing; }

    /// A new channel of this name (a channel's name is its topic without "realtime:"). The
    /// client owns it until removeChannel().
    RealtimeChannel *channel(const QString &name);
    /// Leaves the channel and forgets it.
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();
    QList<RealtimeChannel *> channels() const { return m_channels; }

    /// The access token of the joins from now on, sent at once to every joined channel; an
    /// empty token goes back to the public key.
    void setAuth(const QString &accessToken);
    /// Follows the session of the HTTP client: its token on sign-in and every refresh, the
    /// public key after sign-out.
    void followSession(BackendClient *client);

    bool isConnected() const;
    /// Closes the socket for good (channels stay, and a later subscribe opens it again).
    void disconnectSocket();

Q_SIGNALS:
    void connectedChanged();

private:
    friend class RealtimeChannel;

    QString token() const;
    QString makeRef();
    void sendToken(RealtimeChannel *channel);
    /// Sends now, or when the socket is up (joins and tokens only; the rest is dropped).
    void push(const QString &topic, const QString &event, const QJsonObject &payload,
        const QString &ref, const QString &joinRef);
    void ensureConnected();
    void onConnected();
    void onDisconnected();
    void onText(const QString &text);
    void sendHeartbeat();
    void scheduleReconnect();
    int backoff(int attempt) const;

    QUrl m_socketUrl;
    QString m_anonKey;
    QString m_accessToken;
    Timing m_timing;
    std::unique_ptr<QWebSocket> m_socket;
    bool m_wanted = false;
    bool m_open = false;
    QList<RealtimeChannel *> m_channels;
    QList<QString> m_pending;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QString m_heartbeatRef;
    int m_reconnectAttempt = 0;
    quint64 m_ref = 0;
};

} // namespace kp
