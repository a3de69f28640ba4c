#pragma once

// The HTTP gateway: answers the hosted backend's interface over PostgreSQL. The gateway's own
// thread parses requests, checks tokens, applies injected faults and writes answers; the
// database work of each request runs on a worker thread with a connection of its own, so slow
// statements never hold other callers up. All state lives in the database: several gateways
// may serve one database.

#include "ai_functions.h"
#include "auth_api.h"
#include "control_state.h"
#include "functions_api.h"
#include "guarded_server.h"
#include "http_types.h"
#include "realtime_hub.h"
#include "request_context.h"
#include "rest_api.h"
#include "schema_catalog.h"
#include "storage_api.h"
#include "tokens.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpSocket;

namespace kpb {

class PgConnection;

/// A fixed set of open connections, one per worker thread.
class ConnectionPool
{
public:
    bool open(const QString &conninfo, int size, QString *error);
    std::unique_ptr<PgConnection> acquire();
    void release(std::unique_ptr<PgConnection> connection);
    void close();

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};

class Gateway : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Config
    {
        QString conninfo {};
        QByteArray secret {};
        bool control = false;
        int workers = 8;
        qint64 maxBodyBytes = 8 * 1024 * 1024;
        /// The request line, header and body limits (the body's is maxBodyBytes), checked as a
        /// request arrives.
        RequestLimits limits {};
        /// The deadlines and caps of connections and the budget of bodies in flight.
        ConnectionLimits connections {};
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0;
        /// Where the storage buckets keep their files; empty turns storage off.
        QString storageDir {};
        /// The AI provider of the smart-entry functions; without a key they are refused.
        AiProviderSettings ai {};
    };

    explicit Gateway(Config config, QObject *parent = nullptr);
    ~Gateway() override;

    /// Connects, reads the schema and listens. False with a message on failure.
    bool start(QString *error);
    quint16 port() const { return m_port; }
    QString url() const;
    QByteArray anonKey() const { return m_keys.anonKey(); }
    const TokenKeys &keys() const { return m_keys; }

    /// What a request answers once it has been read; also the entry point for tests of the
    /// routing without sockets. done is called on the gateway's thread.
    void handle(const HttpRequest &request, std::function<void(const HttpReply &)> done);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    using Work = std::function<HttpReply(PgConnection &)>;
    void runOnWorker(Work work, std::function<void(const HttpReply &)> done);
    std::optional<RequestContext> authenticate(const HttpRequest &request, ApiError *error) const;
    /// A request's head judged before its body is read: a route that needs a signed-in user
    /// (the smart-entry functions, storage uploads) refuses a caller whose token is not one.
    std::optional<HttpReply> admitHead(const RequestHead &head) const;
    void handleControl(const HttpRequest &request, std::function<void(const HttpReply &)> done);
    /// A smart-entry function: the key, then a scripted reply, then the caller's session on a
    /// worker, then the provider call on this thread.
    void runAiFunction(const HttpRequest &request, const QString &name,
        std::function<void(const HttpReply &)> done);

    Config m_config;
    TokenKeys m_keys;
    quint16 m_port = 0;
    SchemaCatalog m_catalog;
    RestApi m_rest;
    AuthApi m_auth;
    FunctionsApi m_functions;
    ControlState m_control;
    ConnectionPool m_pool;
    QThreadPool m_workers;
    StorageApi m_storage;
    std::unique_ptr<RealtimeHub> m_realtime;
    AiFunctions *m_ai = nullptr;
};

} // namespace kpb
