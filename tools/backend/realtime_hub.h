#pragma once

// Realtime change channels over WebSockets, in the Phoenix v1 JSON form the app's backend
// client speaks: join a topic with "postgres_changes" bindings and an access token, heartbeat,
// access-token updates, leave; changes, system messages and errors from the server.
//
// Layout: the gateway's HTTP port also serves the WebSocket upgrade (the HTTP server hands an
// upgraded connection over), and only the path /realtime/v1/websocket is kept; a socket on any
// other path is closed. No second port is needed.
//
// Where changes come from: the database sends a notice naming each committed row change (see
// the realtime migration); the hub LISTENs on a connection of its own, watched by a socket
// notifier on the gateway's event loop. For every binding whose table, event and filter match,
// the row is read again on the hub's reader thread as the subscriber (their role and claims in
// a read-only transaction), so the row-level rules alone decide who receives it. Rows are read
// and sent in notice order. Several gateways on one database each listen for themselves.
//
// A change carries the row as it stands when it is read, which may be a moment after the
// write: two quick updates may both arrive with the later row, and an insert or update whose
// row was deleted before it was read is not sent at all (its deletion follows). Subscribers
// keep the latest row by key, so they end where the database is.

#include "api_error.h"
#include "http_types.h"
#include "request_context.h"
#include "tokens.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
class QWebSocket;

namespace kpb {

class PgConnection;
class SchemaCatalog;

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
    QString filterColumn {};
    QString filterValue {};
    /// The table whose notices feed this binding.
    QString sourceTable {};
};

/// A change notice as the database sends it.
struct ChangeNotice
{
    QString table {};
    QString op {};
    QString rowId {};
    QString businessId {};
    QString memberId {};

    static std::optional<ChangeNotice> parse(const QByteArray &payload);
};

/// Reads a binding from its join form; an error text (naming the fault) for one the hub
/// cannot serve.
std::optional<ChangeBinding> bindingFromJson(
    const QJsonObject &config, const SchemaCatalog &catalog, QString *error);

/// Whether a notice may concern the binding, judged from the notice alone; a filter on a
/// column the notice does not carry is left to the database.
bool noticeMatches(const ChangeBinding &binding, const ChangeNotice &notice);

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
    void setIdleLimit(int ms);

private:
    /// The SQL of a row of the table as JSON with its masked columns read through their masks.
    static QByteArray maskedRowJson(const SchemaCatalog &catalog, const QString &table);
    struct Channel
    {
        QString topic {};
        QString joinRef {};
        RequestContext context {};
        qint64 expiresAt = 0;
        QList<ChangeBinding> bindings {};
    };
    struct Client
    {
        QWebSocket *socket = nullptr;
        QHash<QString, Channel> channels {};
        /// When the client last sent anything (the hub's clock, in ms).
        qint64 lastSeenMs = 0;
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
        QPointer<QWebSocket> socket {};
        QString topic {};
        QList<int> bindingIds {};
    };

    void onMessage(QWebSocket *socket, const QString &text);
    void onNotices();
    void closeIdleSockets();
    void dispatch(const ChangeNotice &notice);
    void deliver(const ChangeNotice &notice, const QString &table, const QJsonObject &record,
        const QList<Delivery> &deliveries);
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
    QHash<QWebSocket *, Client> m_clients;
    QList<Hook> m_hooks;
    int m_nextBindingId = 1;
};

} // namespace kpb
