/*
 * Turns HTTP requests into replies over a fixed pool of database connections. The listening server
 * asks admitHead about a request before its body is read; handleRequest then builds an
 * HttpRequest, and handle picks the route. Database work passes through runOnWorker, which borrows
 * a connection on a worker thread and queues the reply back to the gateway's thread, where sockets
 * are written and calls are logged. start must succeed before requests are served: it loads the
 * schema, fills the pool and starts the realtime hub before it listens.
 */
#include "gateway.h"

#include "pg.h"
#include "rest_query.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace kpb {

namespace {

// The rest of the gateway compares methods as upper-case text, such as "POST" for procedures and
// "HEAD" for replies without a body. A method not listed becomes OTHER, which matches none of
// those comparisons.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

} // namespace

// Gives up at the first connection that cannot be opened, with the message PgConnection::open left
// in error. Those opened before it stay in m_idle until close() or the pool's end.
bool ConnectionPool::open(const QString &conninfo, int size, QString *error)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < size; ++i) {
        auto c = PgConnection::open(conninfo, error);
        if (!c)
            return false;
        m_idle.push_back(std::move(c));
    }
    return true;
}

std::unique_ptr<PgConnection> ConnectionPool::acquire()
{
    std::unique_lock lock(m_mutex);
    // The condition is tested again at each wake-up, so a spurious one cannot lead to back() on an
    // empty list. runOnWorker borrows one connection per thread and the pool has as many as there
    // are threads, so those borrowers alone never use it up.
    m_ready.wait(lock, [this] { return !m_idle.empty(); });
    // Taken from the back, so the connection returned last is used first. The slot left by the
    // move holds null and has to be popped under the same lock.
    auto c = std::move(m_idle.back());
    m_idle.pop_back();
    return c;
}

void ConnectionPool::release(std::unique_ptr<PgConnection> connection)
{
    {
        // The inner block ends the lock before notify_one, so the woken thread does not run
        // straight into a mutex still held here.
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
    }
    m_ready.notify_one();
}

// Drops only the connections lying idle. One that is borrowed at this moment would come back into
// the list later, so the workers must have finished first, as the destructor sees to.
void ConnectionPool::close()
{
    std::lock_guard lock(m_mutex);
    m_idle.clear();
}

// Members are built in the order the header declares them, whatever the order here: m_config
// before m_keys, m_catalog before m_rest, m_keys before m_auth, m_auth before m_functions. Moving
// a declaration can hand one of them something not yet built. The catalog is still unloaded here;
// start() loads it.
Gateway::Gateway(Config config, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_config(std::move(config))
    , m_keys(m_config.secret)
    , m_rest(m_catalog)
    , m_auth(m_keys)
    , m_functions(m_auth)
    , m_storage(m_config.storageDir)
{
    m_ai = new AiFunctions(m_config.ai, this);
    m_workers.setMaxThreadCount(qMax(1, m_config.workers));
    // A negative timeout keeps idle worker threads alive instead of ending and recreating them
    // between requests.
    m_workers.setExpiryTimeout(-1);
}

// The order matters. The hub goes while the keys and catalog it was given still exist; then the
// running work ends, which still uses the pool and the route objects; only then are all
// connections back and can be closed. Replies the workers queued for this object are discarded
// with it.
Gateway::~Gateway()
{
    m_realtime.reset();
    m_workers.waitForDone();
    m_pool.close();
}

bool Gateway::start(QString *error)
{
    // The schema is read over a connection of its own, before the pool exists, so no request can
    // meet an unloaded catalog.
    auto first = PgConnection::open(m_config.conninfo, error);
    if (!first || !m_catalog.load(*first, error))
        return false;
    // Closed before the pool opens, so that the database does not have to grant one connection
    // more than the pool's size.
    first.reset();
    if (!m_pool.open(m_config.conninfo, qMax(1, m_config.workers), error))
        return false;
    m_realtime = std::make_unique<RealtimeHub>(m_config.conninfo, m_keys, m_catalog, this);
    if (!m_realtime->start(error))
        return false;
    // WebSocket upgrades arrive on the HTTP port; the hub keeps those on its own path.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is emptied each time.
        while (hasPendingWebSocketConnections())
            m_realtime->accept(nextPendingWebSocketConnection());
    });
    RequestLimits limits = m_config.limits;
    // Config::maxBodyBytes wins over whatever limits.maxBodyBytes was set to, so the arriving body
    // and the check in handle() follow the same figure.
    limits.maxBodyBytes = m_config.maxBodyBytes;
    auto *server = new GuardedServer(
        limits, m_config.connections, [this](const RequestHead &head) { return admitHead(head); },
        this);
    // A burst of callers waits in the kernel's queue rather than being turned away unseen.
    server->setListenBacklogSize(1024);
    // With a configured port of 0 the system picks a free one, so the real port is read back from
    // the server. url() and port() are meaningful only from then on.
    if (server->listen(m_config.address, m_config.port)) {
        m_port = server->serverPort();
        bind(server);
    }
    // m_port is set nowhere but after a successful listen, so 0 here means that listening failed.
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2")
                         .arg(m_config.address.toString())
                         .arg(m_config.port);
        return false;
    }
    return true;
}

QString Gateway::url() const
{
    QString host = m_config.address.toString();
    if (m_config.address == QHostAddress::Any || m_config.address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    if (m_config.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

// work runs on a worker thread and done on the gateway's, through its event loop. So work must own
// copies of what it needs and leave sockets alone, while done may write to them. The call returns
// at once; done comes later, never from inside it.
void Gateway::runOnWorker(Work work, std::function<void(const HttpReply &)> done)
{
    m_workers.start([this, work = std::move(work), done = std::move(done)]() mutable {
        // Borrowed on the worker, so a wait for a free connection never blocks the gateway's
        // thread.
        auto connection = m_pool.acquire();
        HttpReply reply = work(*connection);
        // Given back before done is queued: a done that starts further work, as the duplicate
        // fault does, then does not hold one connection while asking for another.
        m_pool.release(std::move(connection));
        QMetaObject::invokeMethod(
            this, [reply = std::move(reply), done = std::move(done)] { done(reply); },
            Qt::QueuedConnection);
    });
}

// Gives the caller's role and user id, or nothing with a 401 in error. It touches no database: the
// token's signature, expiry and claims decide, so whether the session still exists is not known
// here.
std::optional<RequestContext> Gateway::authenticate(
    const HttpRequest &request, ApiError *error) const
{
    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    // Both prefixes are 7 characters long, hence mid(7). An Authorization header of another
    // scheme, such as Basic, is passed over and the apikey header is used.
    if (authorization.startsWith("Bearer ") || authorization.startsWith("bearer "))
        token = authorization.mid(7).trimmed();
    else
        token = request.header("apikey").trimmed();
    if (token.isEmpty()) {
        *error = { 401, QStringLiteral("PGRST301"), QStringLiteral("No API key found in request"),
            {}, QStringLiteral("Send the anon key in the apikey header.") };
        return std::nullopt;
    }
    const auto verified = m_keys.verify(token, QDateTime::currentSecsSinceEpoch());
    switch (verified.check) {
    case TokenKeys::Check::ok:
        break;
    case TokenKeys::Check::expired:
        *error = { 401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"), {}, {} };
        return std::nullopt;
    case TokenKeys::Check::badSignature:
        *error = { 401, QStringLiteral("PGRST301"), QStringLiteral("JWSError JWSInvalidSignature"),
            {}, {} };
        return std::nullopt;
    case TokenKeys::Check::malformed:
        *error = { 401, QStringLiteral("PGRST301"), QStringLiteral("JWSError: malformed token"), {},
            {} };
        return std::nullopt;
    case TokenKeys::Check::wrongAudience:
        *error = { 401, QStringLiteral("PGRST303"), QStringLiteral("JWT not in audience"), {}, {} };
        return std::nullopt;
    }
    RequestContext context;
    context.claims = verified.claims;
    context.role = verified.claims.value(QStringLiteral("role")).toString();
    context.userId = verified.claims.value(QStringLiteral("sub")).toString();
    // A valid signature is not enough: the role must be anon, or authenticated with a user id in
    // sub. A token with another role is refused even though it verified.
    const bool knownRole = context.role == QStringLiteral("anon")
        || (context.role == QStringLiteral("authenticated") && !context.userId.isEmpty());
    if (!knownRole) {
        *error = { 401, QStringLiteral("PGRST301"),
            QStringLiteral("the token's role is not accepted here"), {}, {} };
        return std::nullopt;
    }
    // A non-empty userId therefore goes only with the authenticated role, even if an anon token
    // carried a sub claim.
    if (context.role == QStringLiteral("anon"))
        context.userId.clear();
    return context;
}

// Copies the library's request into an HttpRequest that can outlive it, passes it to handle() and
// writes the reply when it comes, which may be long after this returned. True means the socket is
// taken care of; after false the library calls missingHandler.
bool Gateway::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A WebSocket upgrade is asked here first: accepted (nothing written) on the realtime path,
    // so the server hands the socket to the realtime hub; refused (the socket cut) elsewhere.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return request.url().path() == RealtimeHub::path();
    HttpRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    // Taken still encoded, so that an escaped & inside a value (%26) is not mistaken for the
    // separator between two items.
    r.query = decodeQueryItems(request.url().query(QUrl::FullyEncoded).toUtf8());
    QByteArray spooled;
    for (const auto &[name, value] : request.headers()) {
        // Later lookups ask for lower-case names such as "connection" and "apikey", so the names
        // are stored that way. The line naming a received body is kept out of what the routes see.
        const QByteArray lower = name.toLower();
        if (lower == GuardedServer::spooledBodyHeader())
            spooled = value;
        else
            r.headers.insert(lower, value);
    }
    r.body = request.body();
    if (!spooled.isEmpty()) {
        // The body came into a file as it arrived; the route reads it from there.
        const auto file = GuardedServer::takeSpooledBody(socket, spooled);
        // Starts as a failure, so only a read that reports none lets the request go on.
        SpooledBody::Failure failure = SpooledBody::Failure::noHandles;
        if (file)
            r.body = file->bytes(&failure);
        if (!file || failure != SpooledBody::Failure::none) {
            HttpReply refused = errorReply(503, QStringLiteral("PGRST503"),
                QStringLiteral("the gateway cannot read this body now; try again shortly"));
            refused.headers.append({ QByteArray("Retry-After"), QByteArray("2") });
            // This refusal does not pass through handle(), so it opens and closes its own answer.
            // Without the pair, the bytes this request holds in the budgets would stay counted
            // until the connection ends.
            GuardedServer::answerBegun(socket);
            socket->write(serializeReply(refused, false, true));
            GuardedServer::answerEnded(socket);
            socket->disconnectFromHost();
            return true;
        }
        // Copies of the request share the file, so it lives as long as a worker still uses the
        // body.
        r.bodyOwner = file;
    }
    r.remote = request.remoteAddress();
    const bool closeAfter = r.header("connection").toLower() == "close";
    const bool head = r.method == "HEAD";
    // A large request leaves large freed blocks behind (its text, its parsed parts, its
    // statement); they go back to the system once it is answered.
    const bool large = r.body.size() + request.url().query().size() > 1024 * 1024;
    // The client may go away while a worker is busy. The guard turns null once the socket is
    // deleted, and the reply is then let go.
    QPointer<QTcpSocket> guard(socket);
    // Must come before handle(), which can answer on the spot, for example with a 404; the answer
    // would otherwise be counted as ended before it began.
    GuardedServer::answerBegun(socket);
    handle(r, [guard, closeAfter, head, large](const HttpReply &reply) {
        if (large)
            releaseFreedMemory();
        if (!guard)
            return;
        // The connection is cut without a word, so no answerEnded follows; the socket gives its
        // share of the budgets back when it is destroyed.
        if (reply.drop) {
            guard->abort();
            return;
        }
        guard->write(serializeReply(reply, head, closeAfter));
        // Only after the write: this call can send a refusal waiting for a later request on the
        // same connection, which must not overtake this reply.
        GuardedServer::answerEnded(guard);
        if (closeAfter)
            guard->disconnectFromHost();
    });
    return true;
}

// Nothing returned means the body may come; a reply means it is refused unread. Routes not judged
// here still make their own checks in handle().
std::optional<HttpReply> Gateway::admitHead(const RequestHead &head) const
{
    // Without a body there is nothing to spare, and the route refuses the caller itself. A chunked
    // body has a negative length and so is still judged.
    if (head.contentLength == 0)
        return std::nullopt;
    // The query is cut off before decoding, so an escaped question mark (%3F) stays part of the
    // path. Decoding then gives the prefixes the same form as the path handle() compares.
    QByteArray path = head.target;
    if (const qsizetype q = path.indexOf('?'); q >= 0)
        path.truncate(q);
    const QString decoded = QUrl::fromPercentEncoding(path);
    static const QString functions = QStringLiteral("/functions/v1/");
    static const QString objects = QStringLiteral("/storage/v1/object/");
    // A signed upload link carries its own permission in its address.
    static const QString signedUpload = QStringLiteral("/storage/v1/object/upload/sign/");
    // The tables and procedures need at least a key that verifies: a caller without one is
    // refused before the body it sends.
    if (decoded.startsWith(QStringLiteral("/rest/v1/"))) {
        // Only the two headers authenticate() reads are filled in, so a caller refused here gets
        // the same 401 as one refused in handle().
        HttpRequest asked;
        asked.headers.insert("authorization", head.authorization);
        asked.headers.insert("apikey", head.apikey);
        ApiError error;
        if (!authenticate(asked, &error))
            return error.reply();
        return std::nullopt;
    }
    const bool smartEntry
        = decoded.startsWith(functions) && AiFunctions::serves(decoded.mid(functions.size()));
    const bool upload = (head.method == "POST" || head.method == "PUT")
        && decoded.startsWith(objects) && !decoded.startsWith(signedUpload);
    if (!smartEntry && !upload)
        return std::nullopt;
    // Stricter than authenticate(): an anon key that verifies is not enough, the token has to name
    // a signed-in user.
    QByteArray token;
    if (head.authorization.startsWith("Bearer ") || head.authorization.startsWith("bearer "))
        token = head.authorization.mid(7).trimmed();
    else
        token = head.apikey;
    const auto verified = m_keys.verify(token, QDateTime::currentSecsSinceEpoch());
    const bool signedIn = verified.check == TokenKeys::Check::ok
        && verified.claims.value(QStringLiteral("role")).toString()
            == QStringLiteral("authenticated")
        && !verified.claims.value(QStringLiteral("sub")).toString().isEmpty();
    if (signedIn)
        return std::nullopt;
    // The functions answer in their own shape, storage in its own.
    return smartEntry
        ? AiFunctions::unauthorized(QStringLiteral("this function needs a signed-in user's token"))
        : StorageApi::unauthorized(QStringLiteral("uploads need a signed-in user's token"));
}

// Reached when handleRequest returned false, which it does for a WebSocket upgrade outside the
// realtime path. The socket is cut without an answer.
void Gateway::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    socket->abort();
}

// The routes: /rest/v1/<table> and /rest/v1/rpc/<name> (rest_api.cpp), /__control/...
// (control_routes.cpp), / and /health. Every further interface gets its prefix here and a
// file of its own, and its handlers take the RequestContext that authenticate() makes.
void Gateway::handle(const HttpRequest &request, std::function<void(const HttpReply &)> done)
{
    static const QString restPrefix = QStringLiteral("/rest/v1/");
    static const QString rpcPrefix = QStringLiteral("/rest/v1/rpc/");
    static const QString controlPrefix = QStringLiteral("/__control/");

    // Control and storage requests leave before the call log, the injected faults and the body
    // check further down, so none of those apply to them here.
    if (request.path.startsWith(controlPrefix)) {
        // Only a gateway started for tests or development answers, and only on this machine.
        if (!m_config.control || !request.remote.isLoopback())
            return done(errorReply(404, QStringLiteral("404"), QStringLiteral("no such route")));
        return handleControl(request, std::move(done));
    }
    if (request.path == QStringLiteral("/") || request.path == QStringLiteral("/health"))
        return done(jsonValueReply(
            200, QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } }));

    if (StorageApi::isStoragePath(request.path)) {
        ApiError error;
        // Set beforehand because a public read skips authenticate(): it goes on with an empty role
        // and user id. For other requests the condition replaces it with the caller's own.
        std::optional<RequestContext> context = RequestContext {};
        if (!StorageApi::isPublicRead(request) && !(context = authenticate(request, &error)))
            return done(error.reply());
        return runOnWorker([this, request, context = *context](
                               PgConnection &c) { return m_storage.handle(c, context, request); },
            std::move(done));
    }

    QString target;
    QString name;
    // Tested before the shorter /rest/v1/, which matches these paths too. /rest/v1/rpc/close_day
    // gives the name close_day and the target rpc:close_day; the other way round the name would be
    // rpc/close_day and end in the 404 for its slash.
    if (request.path.startsWith(rpcPrefix)) {
        name = request.path.mid(rpcPrefix.size());
        target = QStringLiteral("rpc:") + name;
    } else if (request.path.startsWith(restPrefix)) {
        name = request.path.mid(restPrefix.size());
        target = QStringLiteral("table:") + name;
    } else if (request.path.startsWith(QStringLiteral("/auth/v1/"))) {
        name = request.path.mid(9);
        target = QStringLiteral("auth:") + name;
    } else if (request.path.startsWith(QStringLiteral("/functions/v1/"))) {
        name = request.path.mid(14);
        target = QStringLiteral("function:") + name;
    }
    // An empty name covers both an unknown prefix and a bare one such as /rest/v1/. These answers
    // are not logged, since the entry is made only below.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return done(errorReply(404, QStringLiteral("404"), QStringLiteral("no such route")));

    QElapsedTimer clock;
    clock.start();
    // Shared, because finish is copied into several callbacks: the role and user id filled in
    // further down reach the entry whichever copy logs it.
    auto entry = std::make_shared<LoggedRequest>();
    entry->at = QDateTime::currentDateTimeUtc();
    entry->method = QString::fromLatin1(request.method);
    entry->path = request.path;
    QUrlQuery q;
    q.setQueryItems(request.query);
    entry->query = q.toString(QUrl::FullyDecoded);
    entry->target = target;
    // From here on every reply goes out through finish, which logs it first. The time includes
    // waiting for a worker and an injected delay. A dropped connection is logged with status 0.
    auto finish = [this, clock, entry, done](const HttpReply &reply, bool faulted) mutable {
        entry->status = reply.drop ? 0 : reply.status;
        entry->durationMs = clock.elapsed();
        entry->faulted = faulted;
        m_control.log(*entry);
        done(reply);
    };

    ApiError error;
    // A recording for transcription may be larger than other bodies (the app sends up to
    // 24 MiB of audio); the scanner has held it to its own limit as it arrived.
    const qint64 bodyLimit = request.path == QLatin1String(m_config.limits.recordingTarget)
        ? qMax(m_config.maxBodyBytes, m_config.limits.maxRecordingBytes)
        : m_config.maxBodyBytes;
    // A body of exactly the limit passes: with the default of 8 MiB, 8388608 bytes are taken and
    // 8388609 answer 413. Callers that use handle() without a socket have only this check.
    if (request.body.size() > bodyLimit)
        return finish(
            ApiError { 413, QStringLiteral("PGRST413"),
                QStringLiteral("the body is larger than %1 bytes").arg(bodyLimit), {}, {} }
                .reply(),
            false);
    // The sign-in service and the functions check their own keys and sessions.
    const bool isAuth = target.startsWith(QStringLiteral("auth:"));
    const bool isFunction = target.startsWith(QStringLiteral("function:"));
    // For sign-in and function calls the context is empty, so their log entries carry no role or
    // user id.
    const auto context = isAuth || isFunction ? RequestContext() : authenticate(request, &error);
    if (!context)
        return finish(error.reply(), false);
    entry->role = context->role;
    entry->userId = context->userId;

    const bool isRpc = target.startsWith(QStringLiteral("rpc:"));
    if (isRpc && request.method != "POST")
        return finish(errorReply(405, QStringLiteral("PGRST117"),
                          QStringLiteral("procedures are called with POST")),
            false);

    // Everything is captured by value, since the worker runs after this function has returned. The
    // address is worked out now, on the gateway's thread.
    Work work = [this, request, context = *context, name, isRpc, isAuth, isFunction, base = url()](
                    PgConnection &c) {
        if (isAuth)
            return m_auth.handle(c, request, name, base);
        if (isFunction)
            return m_functions.handle(c, request, name);
        return isRpc ? m_rest.rpc(c, context, request, name)
                     : m_rest.table(c, context, request, name);
    };
    // The smart-entry functions wait on the AI provider for up to minutes: they hold no
    // database connection while they do.
    const bool isAi
        = isFunction && (AiFunctions::serves(name) || name == AiFunctions::servicesName());
    // For an AI function the given work is ignored and the call takes its own path; the fault
    // handling below can treat both alike.
    auto run = [this, isAi, request, name](Work work, std::function<void(const HttpReply &)> then) {
        if (isAi)
            return runAiFunction(request, name, std::move(then));
        runOnWorker(std::move(work), std::move(then));
    };
    // Asked only after the size, key and method checks, so a request refused by them does not take
    // a fault meant for a real call.
    const auto fault = m_control.takeFault(target);
    if (!fault)
        return run(std::move(work), [finish](const HttpReply &r) mutable { finish(r, false); });

    // An injected fault: wait, then drop the connection, answer as told, carry the call out
    // twice, or go on normally.
    const Fault f = *fault;
    // The wait is a timer on the gateway's thread and holds neither a worker nor a connection. The
    // first match wins: a fault with both drop and a status of 500 drops the connection. In those
    // two cases the work is never run.
    QTimer::singleShot(f.delayMs, this, [f, work, finish, run]() mutable {
        if (f.drop) {
            HttpReply r;
            r.drop = true;
            return finish(r, true);
        }
        if (f.status != 0) {
            HttpReply r;
            r.status = f.status;
            r.body = f.body;
            return finish(r, true);
        }
        // The second run starts only when the first has answered, so they never overlap. The first
        // reply is thrown away: an insert is attempted twice and the caller sees what the second
        // attempt gave.
        if (f.duplicate)
            return run(work, [work, finish, run](const HttpReply &) mutable {
                run(std::move(work), [finish](const HttpReply &r) mutable { finish(r, true); });
            });
        run(std::move(work), [finish](const HttpReply &r) mutable { finish(r, true); });
    });
}

// Stays on the gateway's thread except for the session check. Each step either answers through
// done and stops, or lets the next one go on.
void Gateway::runAiFunction(
    const HttpRequest &request, const QString &name, std::function<void(const HttpReply &)> done)
{
    if (const auto refused = m_auth.checkApiKey(request))
        return done(AiFunctions::unauthorized(refused->message));
    // Before the provider is looked at, so a scripted answer needs neither a configured provider
    // nor a session.
    if (const auto scripted = m_functions.scriptedReply(request, name))
        return done(*scripted);
    if (name == AiFunctions::servicesName())
        return done(m_ai->servicesReply());
    if (m_config.control)
        m_functions.recordCall(request, name);
    // Ahead of the session check, so a gateway without a provider answers without taking up a
    // worker.
    if (!m_ai->configured())
        return done(AiFunctions::notConfigured(name));
    // Asking the provider costs the shop's money: only a signed-in user whose session still
    // exists may.
    runOnWorker(
        [this, request](PgConnection &c) {
            AuthError error;
            if (!m_auth.requireSession(c, request, &error))
                return AiFunctions::unauthorized(error.message);
            HttpReply allowed;
            // Status 0 is a private sign that the session exists. The callback below passes any
            // other status on as the answer, so this reply never reaches a caller.
            allowed.status = 0;
            return allowed;
        },
        [this, request, name, done](const HttpReply &checked) {
            if (checked.status != 0)
                return done(checked);
            // Back on the gateway's thread, with the session check's connection already returned
            // to the pool, however long the provider takes.
            m_ai->handle(request, name, done);
        });
}

} // namespace kpb
