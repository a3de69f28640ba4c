/*
 * Keeps row-change channels alive over a single WebSocket. Subscribing marks a channel as joining
 * and opens the socket if needed; onConnected then sends the joins, onText routes the server's
 * messages to the channels of the same topic, and deliver hands row changes to the matching
 * listeners. Losing the socket turns joined and joining channels into errored ones, which the next
 * connection joins again. The channels and the client draw their refs from one counter, by which
 * late answers are told from current ones. Callbacks may remove channels, so the loops that can
 * reach one run over copies.
 */
#include "backend_client/realtime_client.h"

#include "backend_client/backend_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace kp {

namespace {

const QString kPhoenixTopic = QStringLiteral("phoenix");

// Gives a string or a number as text, so that refs can be compared as strings: 7 and "7" both give
// "7". A missing field gives an empty string.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RealtimeChannel

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
{
    // This timer limits the wait for a join's reply and also for a leave's; a channel is in only
    // one of these states at a time.
    m_joinTimer.setSingleShot(true);
    m_rejoinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::leaving) {
            // No answer to the leave: the channel is closed on this side all the same.
            m_state = State::closed;
            report(ChannelStatus::closed);
            return;
        }
        if (m_state == State::joining)
            fail(ChannelStatus::timedOut, {});
    });
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // With the socket down the channel just stays errored, and onConnected joins it.
        if (m_state == State::errored && m_client->isConnected())
            sendJoin();
    });
}

RealtimeChannel &RealtimeChannel::onChanges(ChangeFilter filter, ChangeCallback callback)
{
    m_listeners.append({ std::move(filter), std::move(callback), 0 });
    return *this;
}

// An empty callback keeps the one set before. On a channel already joining or joined only the
// callback changes: no second join is sent and no status is repeated.
void RealtimeChannel::subscribe(StatusCallback callback)
{
    if (callback)
        m_status = std::move(callback);
    if (m_state == State::joining || m_state == State::joined)
        return;
    m_rejoinAttempt = 0;
    sendJoin();
}

void RealtimeChannel::unsubscribe()
{
    m_rejoinTimer.stop();
    m_joinTimer.stop();
    if (m_state == State::closed || m_state == State::leaving)
        return;
    // Only these two states have something to leave on the server. An errored channel waiting for
    // its rejoin, for example, closes at once.
    const bool wasOnServer = m_state == State::joined || m_state == State::joining;
    if (!wasOnServer || !m_client->isConnected()) {
        m_state = State::closed;
        report(ChannelStatus::closed);
        return;
    }
    // The leave ends with whichever comes first: the reply to m_leaveRef, a phx_close, the loss of
    // the socket or the timer. Once the state is closed, the others report nothing more.
    m_state = State::leaving;
    m_leaveRef = m_client->makeRef();
    m_client->push(topic(), QStringLiteral("phx_leave"), {}, m_leaveRef, m_joinRef);
    m_joinTimer.start(m_client->timing().joinTimeoutMs);
}

QJsonObject RealtimeChannel::joinPayload() const
{
    // The bindings must keep the order of m_listeners, because onReply hands out the server's ids
    // by position.
    QJsonArray bindings;
    for (const Listener &l : m_listeners) {
        QJsonObject b { { QStringLiteral("event"), l.filter.event },
            { QStringLiteral("schema"), l.filter.schema },
            { QStringLiteral("table"), l.filter.table } };
        if (!l.filter.filter.isEmpty())
            b.insert(QStringLiteral("filter"), l.filter.filter);
        bindings.append(b);
    }
    return QJsonObject {
        { QStringLiteral("config"),
            QJsonObject { { QStringLiteral("broadcast"),
                              QJsonObject { { QStringLiteral("ack"), false },
                                  { QStringLiteral("self"), false } } },
                { QStringLiteral("presence"),
                    QJsonObject { { QStringLiteral("key"), QString() } } },
                { QStringLiteral("postgres_changes"), bindings } } },
        { QStringLiteral("access_token"), m_client->token() },
    };
}

// Takes a fresh ref, so the answer to an earlier attempt no longer matches. If the socket is not
// open yet, nothing is sent: the channel waits as joining until onConnected calls this again,
// which takes another ref and restarts the time limit.
void RealtimeChannel::sendJoin()
{
    m_rejoinTimer.stop();
    m_state = State::joining;
    m_joinRef = m_client->makeRef();
    for (Listener &l : m_listeners)
        l.serverId = 0;
    // The time-out runs from now even while the socket is still opening: a socket that never
    // opens ends as a timed-out join, not as silence.
    m_joinTimer.start(m_client->timing().joinTimeoutMs);
    // Kept for onReply, because setAuth passes over channels that are still joining.
    m_joinToken = m_client->token();
    if (m_client->isConnected())
        m_client->push(topic(), QStringLiteral("phx_join"), joinPayload(), m_joinRef, m_joinRef);
    else
        m_client->ensureConnected();
}

void RealtimeChannel::onReply(const QString &ref, const QJsonObject &payload)
{
    const QString status = text(payload, "status");
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (m_state == State::leaving && ref == m_leaveRef) {
        m_joinTimer.stop();
        m_state = State::closed;
        report(ChannelStatus::closed);
        return;
    }
    if (m_state != State::joining || ref != m_joinRef)
        return; // a late answer to an earlier join, or to a token update
    m_joinTimer.stop();
    if (status != QStringLiteral("ok")) {
        fail(ChannelStatus::channelError, text(response, "reason"));
        return;
    }
    // The server numbers the bindings in the order they were sent.
    const QJsonArray echoed = response.value(QStringLiteral("postgres_changes")).toArray();
    // An answer with the ids 11 and 12 gives the first listener 11 and the second 12. A listener
    // without an entry keeps 0 and gets no change that carries ids.
    for (int i = 0; i < m_listeners.size() && i < echoed.size(); ++i)
        m_listeners[i].serverId = echoed.at(i).toObject().value(QStringLiteral("id")).toInt();
    m_state = State::joined;
    m_rejoinAttempt = 0;
    // A token that changed while the join was on its way is sent on now.
    if (m_joinToken != m_client->token())
        m_client->sendToken(this);
    m_joinToken.clear();
    report(ChannelStatus::subscribed);
}

void RealtimeChannel::onMessage(const QString &event, const QJsonObject &payload, const QString &)
{
    if (event == QStringLiteral("postgres_changes")) {
        if (m_state == State::joined)
            deliver(payload);
    } else if (event == QStringLiteral("phx_error")) {
        // A channel that is leaving, closed or already errored ignores this, so no second rejoin
        // is started for it.
        if (m_state == State::joined || m_state == State::joining)
            fail(ChannelStatus::channelError, text(payload, "reason"));
    } else if (event == QStringLiteral("phx_close")) {
        if (m_state == State::closed)
            return;
        // Unlike fail, this plans no rejoin. The rejoin timer and onConnected both pass over a
        // closed channel, so only a new subscribe brings it back.
        m_joinTimer.stop();
        m_rejoinTimer.stop();
        m_state = State::closed;
        report(ChannelStatus::closed);
    } else if (event == QStringLiteral("system")) {
        // The server's word about the channel: an error (a token that ran out, a binding it
        // dropped) is told to the app; the close that follows it ends the channel.
        if (text(payload, "status") == QStringLiteral("error"))
            report(ChannelStatus::channelError, text(payload, "message"));
    }
}

void RealtimeChannel::onSocketLost()
{
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    if (m_state == State::leaving) {
        m_state = State::closed;
        report(ChannelStatus::closed);
        return;
    }
    if (m_state == State::joined || m_state == State::joining) {
        // Joined again once the socket is back (see RealtimeClient::onConnected).
        m_state = State::errored;
        report(ChannelStatus::channelError, QStringLiteral("connection lost"));
    }
}

// With the default delays, failures in a row wait 1, 2, 5 and then 10 s each time, until a
// successful join sets the count back to 0. The report comes last, so a callback that unsubscribes
// or removes the channel also stops the rejoin just planned.
void RealtimeChannel::fail(ChannelStatus status, const QString &reason)
{
    m_joinTimer.stop();
    m_state = State::errored;
    // Tried again after a growing delay while the socket is up; a lost socket rejoins on its
    // return instead.
    if (m_client->isConnected())
        m_rejoinTimer.start(m_client->backoff(m_rejoinAttempt++));
    report(status, reason);
}

void RealtimeChannel::report(ChannelStatus status, const QString &reason)
{
    if (m_status) {
        // The callback may remove the channel; keep a copy of it for the call.
        const StatusCallback callback = m_status;
        callback(status, reason);
    }
}

void RealtimeChannel::deliver(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    RealtimeChange change;
    change.type = text(data, "type");
    change.schema = text(data, "schema");
    change.table = text(data, "table");
    change.record = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    change.commitTimestamp = text(data, "commit_timestamp");
    QList<int> ids;
    for (const QJsonValue &v : payload.value(QStringLiteral("ids")).toArray())
        ids.append(v.toInt());

    // Collected before any is called, since a callback may add a listener and so change
    // m_listeners during the loop.
    QList<ChangeCallback> callbacks;
    for (const Listener &l : std::as_const(m_listeners)) {
        bool matches = false;
        // Ids decide when the message carries them. Without ids the table and event are compared:
        // an UPDATE on "orders" reaches the listeners of "orders" that asked for "*" or "UPDATE".
        if (!ids.isEmpty())
            matches = l.serverId != 0 && ids.contains(l.serverId);
        else
            matches = l.filter.table == change.table
                && (l.filter.event == QStringLiteral("*") || l.filter.event == change.type);
        if (matches && l.callback)
            callbacks.append(l.callback);
    }
    const QPointer<RealtimeChannel> self(this);
    for (const ChangeCallback &callback : callbacks) {
        // A callback may leave or remove the channel; those after it then hear nothing.
        if (!self || self->m_state != State::joined)
            return;
        callback(change);
    }
}

// ---------------------------------------------------------------------------------------------
// RealtimeClient

RealtimeClient::RealtimeClient(QString url, QString anonKey, QObject *parent)
    : QObject(parent)
    , m_anonKey(std::move(anonKey))
{
    QUrl base(url);
    base.setScheme(
        base.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    // Trailing slashes go first, so a base path of "/api/" gives "/api/realtime/v1/websocket"
    // without a doubled slash.
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("apikey"), QString::fromLatin1(QUrl::toPercentEncoding(m_anonKey)));
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    base.setQuery(query);
    m_socketUrl = base;

    m_heartbeatTimer.setSingleShot(false);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
}

RealtimeClient::~RealtimeClient()
{
    m_wanted = false;
    if (m_socket) {
        // The signals are cut before the abort, which could otherwise run onDisconnected and the
        // channels' callbacks in the middle of destruction.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    auto *c = new RealtimeChannel(this, name);
    m_channels.append(c);
    return c;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // Taking the channel off the list first makes a repeated call, even one from the closed
    // callback below, do nothing.
    if (!channel || !m_channels.removeOne(channel))
        return;
    channel->m_rejoinTimer.stop();
    channel->m_joinTimer.stop();
    if (isConnected()
        && (channel->m_state == RealtimeChannel::State::joined
            || channel->m_state == RealtimeChannel::State::joining))
        push(channel->topic(), QStringLiteral("phx_leave"), {}, makeRef(), channel->m_joinRef);
    // Worked out before the state is overwritten: a channel never subscribed or already closed has
    // no closing to report.
    const bool report = channel->m_state != RealtimeChannel::State::closed
        && channel->m_state != RealtimeChannel::State::idle;
    channel->m_state = RealtimeChannel::State::closed;
    if (report)
        channel->report(ChannelStatus::closed);
    channel->m_status = {};
    // Not deleted at once, as the call may come from one of the channel's own callbacks.
    channel->deleteLater();
    // Tested after the report, so a callback that created a new channel keeps the socket open.
    if (m_channels.isEmpty())
        disconnectSocket();
}

void RealtimeClient::removeAllChannels()
{
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all)
        removeChannel(c);
}

QString RealtimeClient::token() const
{
    return m_accessToken.isEmpty() ? m_anonKey : m_accessToken;
}

void RealtimeClient::setAuth(const QString &accessToken)
{
    if (accessToken == m_accessToken)
        return;
    m_accessToken = accessToken;
    if (!isConnected())
        return; // the next joins carry it
    // Joining channels are left to onReply. If a join went out with token T1 and T2 is set before
    // the reply, onReply sees the difference and sends T2.
    for (RealtimeChannel *c : std::as_const(m_channels))
        if (c->m_state == RealtimeChannel::State::joined)
            sendToken(c);
}

void RealtimeClient::sendToken(RealtimeChannel *channel)
{
    push(channel->topic(), QStringLiteral("access_token"),
        QJsonObject { { QStringLiteral("access_token"), token() } }, makeRef(), channel->m_joinRef);
}

void RealtimeClient::followSession(BackendClient *client)
{
    if (!client)
        return;
    // The signal tells only of later changes, so the session that already exists is read here.
    if (const auto session = client->currentSession())
        setAuth(session->accessToken);
    connect(client, &BackendClient::authStateChanged, this,
        [this](AuthEvent, const std::optional<BackendSession> &session) {
            setAuth(session ? session->accessToken : QString());
        });
}

bool RealtimeClient::isConnected() const
{
    return m_open;
}

QString RealtimeClient::makeRef()
{
    // The count runs on across channels and sockets, so an answer from before a rejoin cannot
    // carry a current ref.
    return QString::number(++m_ref);
}

void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload,
    const QString &ref, const QString &joinRef)
{
    // Nothing is queued: without an open socket the message is dropped. Joins survive this because
    // onConnected calls sendJoin again, with the token current at that time.
    if (!m_open || !m_socket)
        return;
    QJsonObject message { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
        { QStringLiteral("payload"), payload }, { QStringLiteral("ref"), ref } };
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected()
{
    m_wanted = true;
    // An existing socket is open or still opening, so several subscriptions share it. Only after
    // onDisconnected has emptied m_socket is a new one made.
    if (m_socket)
        return;
    m_reconnectTimer.stop();
    m_socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
            // A failed opening may end without a disconnected signal.
            if (socket == m_socket.get() && socket->state() == QAbstractSocket::UnconnectedState)
                onDisconnected();
        });
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    socket->open(m_socketUrl);
}

void RealtimeClient::onConnected()
{
    // Must come before the joins, as sendJoin and push both test it and would send nothing.
    m_open = true;
    m_reconnectAttempt = 0;
    m_heartbeatRef.clear();
    m_heartbeatTimer.start(m_timing.heartbeatMs);
    emit connectedChanged();
    // Every channel that was joining, or lost its join with the old socket, joins now.
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all)
        if (c->m_state == RealtimeChannel::State::joining
            || c->m_state == RealtimeChannel::State::errored)
            c->sendJoin();
}

void RealtimeClient::onDisconnected()
{
    if (!m_socket)
        return;
    // Given up before any callback runs, so a subscribe made from one can open a new socket. The
    // old one is deleted later because this may be running inside its own signal.
    auto *old = m_socket.release();
    old->disconnect(this);
    old->deleteLater();
    const bool wasOpen = m_open;
    m_open = false;
    m_heartbeatTimer.stop();
    m_heartbeatRef.clear();
    const QList<RealtimeChannel *> all = m_channels;
    // The callback of one channel may remove another, so the copy is checked against the list at
    // each step.
    for (RealtimeChannel *c : all)
        if (m_channels.contains(c))
            c->onSocketLost();
    if (wasOpen)
        emit connectedChanged();
    // False after disconnectSocket, unless a callback above subscribed again.
    if (m_wanted)
        scheduleReconnect();
}

void RealtimeClient::disconnectSocket()
{
    // Cleared before the close, or onDisconnected would plan a reconnect.
    m_wanted = false;
    m_reconnectTimer.stop();
    if (m_socket) {
        QWebSocket *socket = m_socket.get();
        socket->close();
        // The disconnected signal may already have come during close(). Comparing the pointers
        // avoids a second clean-up and spares a new socket opened by a callback.
        if (m_socket.get() == socket)
            onDisconnected();
    }
}

void RealtimeClient::scheduleReconnect()
{
    if (m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.start(backoff(m_reconnectAttempt++));
}

int RealtimeClient::backoff(int attempt) const
{
    if (m_timing.backoffMs.isEmpty())
        return 1000;
    // Attempts count from 0 and stop at the last entry: with the default list attempt 1 waits
    // 2,000 ms and attempt 6 waits 10,000 ms.
    return m_timing.backoffMs.at(std::min<qsizetype>(attempt, m_timing.backoffMs.size() - 1));
}

void RealtimeClient::sendHeartbeat()
{
    if (!m_open || !m_socket)
        return;
    // With the default interval, a heartbeat sent at 25 s and still unanswered at 50 s ends the
    // connection.
    if (!m_heartbeatRef.isEmpty()) {
        // The last heartbeat was never answered: the connection is dead though no one said so.
        m_socket->abort();
        if (m_socket)
            onDisconnected();
        return;
    }
    m_heartbeatRef = makeRef();
    push(kPhoenixTopic, QStringLiteral("heartbeat"), {}, m_heartbeatRef, {});
}

void RealtimeClient::onText(const QString &message)
{
    // Text that is not a JSON object gives an empty topic, which fits no channel.
    const QJsonObject m = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString topic = text(m, "topic");
    const QString event = text(m, "event");
    const QString ref = text(m, "ref");
    const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
    if (topic == kPhoenixTopic) {
        if (event == QStringLiteral("phx_reply") && ref == m_heartbeatRef)
            m_heartbeatRef.clear();
        return;
    }
    const QString joinRef = text(m, "join_ref");
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all) {
        // Channels may share a topic, so the loop goes on after a match; one removed by an earlier
        // callback is skipped.
        if (c->topic() != topic || !m_channels.contains(c))
            continue;
        // Replies skip the join_ref test below because onReply matches them by their own ref.
        if (event == QStringLiteral("phx_reply")) {
            c->onReply(ref, payload);
            continue;
        }
        // A message of an earlier join of this topic (before a rejoin) is not this channel's.
        if (!joinRef.isEmpty() && joinRef != c->m_joinRef)
            continue;
        c->onMessage(event, payload, ref);
    }
}

} // namespace kp
