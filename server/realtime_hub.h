#pragma once

// Realtime change channels over WebSockets, in the Phoenix forms the hosted service speaks,
// chosen by the socket's "vsn": 1.0.0 frames are JSON objects, 2.0.0 frames JSON arrays
// [join_ref, ref, topic, event, payload]. Join a topic with "postgres_changes" bindings and an
// access token, heartbeat, access-token updates, leave; changes, system messages and errors
// from the server.
//
// Layout: the gateway's HTTP port also serves the WebSocket upgrade (the HTTP server hands an
// upgraded connection over), and only the path /realtime/v1/websocket is kept; a socket on any
// other path is closed. No second port is needed.
//
// Where changes come from: the database sends a notice with every committed row change and
// the row image that change wrote (see the realtime migrations); PostgreSQL delivers notices in
// commit order. The hub LISTENs on a connection of its own, watched by a socket notifier on the
// gateway's event loop, and hands each notice to its reader: one thread with a connection of
// its own, which finds the bindings the change may concern (by the value of their filter, so
// others' filters cost nothing), judges the image and builds the change's message, and hands
// the finished messages back to the sockets' thread. The image is judged as the subscriber
// (their role and claims in a read-only transaction): the table's row policies and the
// binding's filter are evaluated over the image, and masked columns are read through their
// masks, both in the row sent and in the filter, so a subscriber never receives a row or a
// value a read of their own would not show. Subscribers who read a change alike share one
// judgement: on the tables whose rules ask only the caller's role in the row's business and
// whether the row names them (the database lists them), every subscriber with one role there
// whom the row does not name; elsewhere every subscriber with the same claims. Every change
// goes out, in commit order, with its own row. Several gateways on one database each listen
// for themselves.

#include "api_error.h"
#include "http_types.h"
#include "request_context.h"
#include "rest_query.h"
#include "tokens.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
class QWebSocket;

namespace kpb {

class PgConnection;
class SchemaCatalog;
class SubscriberIndex;

/// One "postgres_changes" binding of a joined channel.
struct ChangeBinding
{
    int id = 0;
    /// "*", "INSERT", "UPDATE" or "DELETE".
    QString event {};
    QString schema {};
    /// The table or view the subscriber names ("product_costs" reads its rows from the view).
    QString table {};
    /// The filter exactly as sent ("business_id=eq.B"), echoed back in the join reply.
    QString filter {};
    /// The filter as a condition on the table; none without a filter.
    std::optional<Condition> condition {};
    /// The table whose notices feed this binding.
    QString sourceTable {};
    /// For an eq or in filter on a plain text column: the column and its values, so a notice
    /// whose image holds another value is passed over without asking the database.
    QString quickColumn {};
    QStringList quickValues {};
};

/// A change notice as the database sends it.
struct ChangeNotice
{
    qint64 number = 0;
    QString table {};
    QString op {};
    /// The row the change wrote (the old row of a deletion); empty while it is still to be
    /// read from the change images.
    QJsonObject image {};
    /// The change image's number when the row was too large for the notice; 0 otherwise.
    qint64 imageId = 0;

    static std::optional<ChangeNotice> parse(const QByteArray &payload);
};

/// Reads a binding from its join form; an error text (naming the fault) for one the hub
/// cannot serve. Filters take eq, neq, lt, lte, gt, gte and in.
std::optional<ChangeBinding> bindingFromJson(
    const QJsonObject &config, const SchemaCatalog &catalog, QString *error);

/// Whether a notice may concern the binding, judged from the notice alone; the database
/// decides the rest (the row rules, and filters the image alone cannot settle).
bool noticeMatches(const ChangeBinding &binding, const ChangeNotice &notice);

/// The Phoenix serializer of one socket.
enum class FrameForm { objects, arrays };

/// A message in the given frame form; the JSON object form for arrays is
/// {join_ref, ref, topic, event, payload}.
QString encodeFrame(const QJsonObject &message, FrameForm form);
/// A frame read back into the object form; none, with the problem named, for a frame that is
/// neither a message object nor a five-element array.
std::optional<QJsonObject> decodeFrame(const QString &text, QString *problem);

class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    RealtimeHub(
        QString conninfo, const TokenKeys &keys, const SchemaCatalog &catalog, QObject *parent);
    ~RealtimeHub() override;

    /// Opens the listening and reading connections. False with a message on failure.
    bool start(QString *error);
    /// Takes an upgraded connection; keeps it only on the realtime path with a valid apikey.
    void accept(std::unique_ptr<QWebSocket> socket);
    /// /__control/realtime: hooks for tests (see the implementation for the forms).
    HttpReply control(const HttpRequest &request);

    static QString path() { return QStringLiteral("/realtime/v1/websocket"); }

    /// A socket silent for longer than this is closed: clients send a heartbeat every 30 s or
    /// so, and a socket whose other end vanished without a word (a laptop put to sleep) would
    /// otherwise hold its channels, and a read of every change for them, for ever.
    static constexpr int defaultIdleLimitMs = 120'000;

    /// What one socket, and one caller over all their sockets (a signed-in user by their id,
    /// the public key by the client's address), may hold: enough for the app's one channel per
    /// table of a business, several times over, and no more, so that no caller's filters make
    /// every change cost the others.
    static constexpr int maxChannelsPerSocket = 100;
    static constexpr int maxBindingsPerSocket = 200;
    static constexpr int maxChannelsPerCaller = 300;
    static constexpr int maxBindingsPerCaller = 600;
    /// Bytes waiting to be sent to one socket: a socket that does not read is closed past
    /// them (its client catches up by its download, as after any gap), so the gateway never
    /// holds changes for a reader that is not there.
    static constexpr qint64 maxQueuedBytes = 2 * 1024 * 1024;
    void setIdleLimit(int ms);

private:
    /// The SQL of a row of the table as JSON with its masked columns read through their masks.
    static QByteArray maskedRowJson(const SchemaCatalog &catalog, const QString &table);
    /// The statement that judges one image as a subscriber: the binding table's masked row
    /// when the source table's row rules (and a view's own rule) and the filter let it through.
    QByteArray judgeStatement(
        const QString &role, const ChangeBinding &binding, QList<PgParam> &params) const;
    bool loadRowRules(PgConnection &connection, QString *error);
    struct Channel
    {
        QString topic {};
        QString joinRef {};
        RequestContext context {};
        /// The context's claims as compact JSON, written once when the context is set: every
        /// change notice groups the subscribers by them.
        QByteArray claims {};
        qint64 expiresAt = 0;
        QList<ChangeBinding> bindings {};
        /// Who holds the channel, as the per-caller caps count: "user:<id>" or
        /// "anon:<client address>".
        QString caller {};
    };
    struct Client
    {
        QWebSocket *socket = nullptr;
        /// The hub's number for the socket, by which the reader names it.
        quint64 id = 0;
        QHash<QString, Channel> channels {};
        FrameForm form = FrameForm::objects;
        /// When the client last sent anything (the hub's clock, in ms).
        qint64 lastSeenMs = 0;
        /// Its send queue overflowed: it is being closed, and nothing more goes to it.
        bool overflowed = false;
        /// The client's address as limits count it.
        QString address {};
    };
    struct Hook
    {
        QString action {};
        QString topic {};
        QString reason {};
        int remaining = 1;
        /// "duplicate": how long after the first copy the second goes out.
        int delayMs = 0;
    };
    struct Delivery
    {
        quint64 socket = 0;
        QString topic {};
        QList<int> bindingIds {};
    };
    /// A judged change on its way to the sockets: its message's data and who receives it.
    struct Ready
    {
        QJsonObject data {};
        QList<Delivery> deliveries {};
    };
    /// What the reader keeps between notices (touched on the reader thread only): each
    /// subscribed user's role per business, as last read, until a change of the business or of
    /// its memberships, or a gap in the notices, makes it stale.
    struct ReaderMemo
    {
        QHash<QString, QHash<QString, QString>> roles {};
        qsizetype size = 0;
    };

    void onMessage(QWebSocket *socket, const QString &text);
    void onNotices();
    /// A judging read ended on the reader thread.
    void readDone();
    void closeIdleSockets();
    /// Hands a notice to the reader.
    void dispatch(const ChangeNotice &notice);
    /// On the reader thread: the change's messages, and the channels whose token ran out.
    QList<Ready> judge(ChangeNotice notice, QList<QPair<quint64, QString>> &expired);
    /// On the reader thread: the roles in business of the users that the memo lacks.
    void readRoles(const QString &business, const QSet<QString> &users);
    /// The data of a change's message, from the row as the subscriber reads it.
    QJsonObject changeData(
        const ChangeNotice &notice, const QString &table, const QJsonObject &record) const;
    void deliver(const Ready &ready);
    /// Forgets a channel here and in the reader's index.
    void dropChannel(Client &client, const QString &topic);
    void pruneImages();
    void join(Client &client, const QJsonObject &message);
    void updateToken(Client &client, const QJsonObject &message);
    void send(QWebSocket *socket, const QJsonObject &message);
    void reply(QWebSocket *socket, const QJsonObject &message, const QString &status,
        const QJsonObject &response);
    void closeChannel(Client &client, const QString &topic, const QString &reason);
    std::optional<Hook> takeHook(const QString &action, const QString &topic);
    std::optional<RequestContext> contextOf(
        const QByteArray &token, qint64 *expiresAt, QString *reason) const;
    bool reconnectListener();

    QString m_conninfo;
    const TokenKeys &m_keys;
    const SchemaCatalog &m_catalog;
    std::unique_ptr<PgConnection> m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_reconnect;
    QElapsedTimer m_clock;
    QTimer m_idleSweep;
    int m_idleLimitMs = defaultIdleLimitMs;
    /// The reader: one thread with one connection, so rows go out in notice order.
    std::shared_ptr<PgConnection> m_reader;
    QThreadPool m_readerThread;
    /// Judging reads handed to the reader and not ended yet; past maxReadsPending no more
    /// notices are taken from the listening connection until the reader catches up.
    int m_readsPending = 0;
    static constexpr int maxReadsPending = 256;
    QHash<QWebSocket *, Client> m_clients;
    QHash<quint64, QWebSocket *> m_socketsById;
    quint64 m_nextSocketId = 1;
    /// Every channel's bindings, for the reader.
    std::shared_ptr<SubscriberIndex> m_index;
    ReaderMemo m_memo;
    /// The tables whose changes are judged once per role in a business, with the column that
    /// names the business (read once at start).
    QHash<QString, QString> m_businessColumns;
    QList<Hook> m_hooks;
    int m_nextBindingId = 1;
    /// Per role ("anon", "authenticated") and table: the SQL condition under which a row of the
    /// table is visible, from the table's policies and privileges, over the table's own name.
    QHash<QString, QHash<QString, QString>> m_rowRules;
    /// Views a channel may name: the view's own rule over its source table's row.
    QHash<QString, QString> m_viewRules;
    QTimer m_pruneImages;
};

} // namespace kpb
