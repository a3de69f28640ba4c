#include "guarded_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kpb {

namespace {

// How long a refused connection is still read (and its bytes dropped) so that the client,
// still sending, reads the answer instead of a reset connection.
constexpr int lingerMs = 5000;
// Open files the gateway keeps for itself beyond its connections: database connections,
// listening sockets, files of storage, the event loop's own.
constexpr int reservedFiles = 128;
// How soon accepting is tried again after the process ran out of open files.
constexpr int acceptRetryMs = 100;
constexpr int retryAfterSeconds = 2;

QByteArray errorBody(const QString &code, const QString &message)
{
    return QJsonDocument(
        QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
            { QStringLiteral("details"), QJsonValue() }, { QStringLiteral("hint"), QJsonValue() } })
        .toJson(QJsonDocument::Compact);
}

HttpReply busyReply(const QString &message)
{
    HttpReply r;
    r.status = 503;
    r.body = errorBody(QStringLiteral("PGRST503"), message);
    r.headers.append({ "Retry-After", QByteArray::number(retryAfterSeconds) });
    return r;
}

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> reasons { { 200, "OK" }, { 201, "Created" },
        { 204, "No Content" }, { 206, "Partial Content" }, { 400, "Bad Request" },
        { 401, "Unauthorized" }, { 403, "Forbidden" }, { 404, "Not Found" },
        { 405, "Method Not Allowed" }, { 406, "Not Acceptable" }, { 408, "Request Timeout" },
        { 409, "Conflict" }, { 413, "Payload Too Large" }, { 414, "URI Too Long" },
        { 416, "Range Not Satisfiable" }, { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" }, { 500, "Internal Server Error" },
        { 503, "Service Unavailable" } };
    return reasons.value(status, "Status");
}

} // namespace

/// What the server and its connections count together; the connections keep it alive, since
/// an upgraded connection may outlive the server that accepted it.
struct ConnectionCounts
{
    ConnectionLimits limits {};
    int open = 0;
    QHash<QByteArray, int> perClient {};
    qint64 bodiesInFlight = 0;
};

namespace {

class GuardedSocket : public QTcpSocket
{
public:
    GuardedSocket(RequestLimits limits, std::shared_ptr<ConnectionCounts> counts,
        GuardedServer::HeadGate gate, QByteArray client, QObject *parent)
        : QTcpSocket(parent)
        , m_scanner(limits)
        , m_counts(std::move(counts))
        , m_gate(std::move(gate))
        , m_client(std::move(client))
    {
        ++m_counts->open;
        ++m_counts->perClient[m_client];
        m_scanner.onHead = [this](const RequestHead &head) { return admit(head); };
        m_scanner.onChunk = [this](qint64 bytes) {
            if (!reserve(bytes)) {
                m_held = busyReply(QStringLiteral("the gateway is receiving as many bodies as it "
                                                  "holds at once; try again shortly"));
                return false;
            }
            m_current += bytes;
            return true;
        };
        m_scanner.onRequestEnded = [this] {
            m_awaiting.append(m_current);
            m_current = 0;
            m_deadlineKind = Deadline::none;
        };
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &GuardedSocket::deadlinePassed);
        // Connected before the server library connects its own reader, so every new byte is
        // measured before the library sees it.
        connect(this, &QTcpSocket::readyRead, this, &GuardedSocket::scan);
        updateDeadline(false);
    }

    ~GuardedSocket() override
    {
        qint64 held = m_current;
        for (qint64 b : std::as_const(m_awaiting))
            held += b;
        m_counts->bodiesInFlight -= held;
        --m_counts->open;
        auto it = m_counts->perClient.find(m_client);
        if (it != m_counts->perClient.end() && --*it <= 0)
            m_counts->perClient.erase(it);
    }

    void answerBegun() { ++m_owed; }
    void answerEnded()
    {
        m_owed = qMax(0, m_owed - 1);
        if (!m_awaiting.isEmpty())
            m_counts->bodiesInFlight -= m_awaiting.takeFirst();
        if (m_owed == 0 && m_refusal != RequestScanner::Verdict::fine && !m_answered)
            sendRefusal();
        updateDeadline(false);
    }

private:
    enum class Deadline { none, idle, head, body };

    bool reserve(qint64 bytes)
    {
        if (m_counts->bodiesInFlight + bytes > m_counts->limits.bodyBudgetBytes)
            return false;
        m_counts->bodiesInFlight += bytes;
        return true;
    }

    bool admit(const RequestHead &head)
    {
        if (m_gate) {
            if (auto refused = m_gate(head)) {
                m_held = *refused;
                return false;
            }
        }
        if (head.contentLength > 0) {
            if (!reserve(head.contentLength)) {
                m_held = busyReply(QStringLiteral("the gateway is receiving as many bodies as it "
                                                  "holds at once; try again shortly"));
                return false;
            }
            m_current = head.contentLength;
        }
        return true;
    }

    // The deadline that fits where the connection is: the head's from its first byte, the
    // body's from its last byte, the idle one once nothing is asked or owed; none while an
    // answer is owed or once the connection is a WebSocket (the realtime side keeps its own).
    void updateDeadline(bool bytesCame)
    {
        if (m_scanner.upgraded() || m_answered || m_refusal != RequestScanner::Verdict::fine) {
            m_deadline.stop();
            m_deadlineKind = Deadline::none;
            return;
        }
        const ConnectionLimits &l = m_counts->limits;
        switch (m_scanner.phase()) {
        case RequestScanner::Phase::between:
            if (m_owed > 0 || !m_awaiting.isEmpty()) {
                m_deadline.stop();
                m_deadlineKind = Deadline::none;
            } else if (m_deadlineKind != Deadline::idle) {
                m_deadlineKind = Deadline::idle;
                m_deadline.start(l.idleMs);
            }
            break;
        case RequestScanner::Phase::head:
            if (m_deadlineKind != Deadline::head) {
                m_deadlineKind = Deadline::head;
                m_deadline.start(l.headMs);
            }
            break;
        case RequestScanner::Phase::body:
            if (bytesCame || m_deadlineKind != Deadline::body) {
                m_deadlineKind = Deadline::body;
                m_deadline.start(l.bodyStallMs);
            }
            break;
        }
    }

    void deadlinePassed()
    {
        if (m_deadlineKind == Deadline::idle) {
            disconnectFromHost();
            return;
        }
        // A head or body too slow: answered when nothing else is owed, then the connection ends.
        m_answered = true;
        m_refusal = RequestScanner::Verdict::malformed;
        drop();
        if (m_owed == 0) {
            HttpReply r;
            r.status = 408;
            r.body = errorBody(
                QStringLiteral("PGRST408"), QStringLiteral("the request did not arrive in time"));
            write(serializeReply(r, false, true));
            flush();
            disconnectFromHost();
        } else {
            abort();
        }
    }

    // Acknowledges what arrived at once. A client whose socket holds back a short last
    // segment until the previous one is acknowledged (Nagle's rule, as Qt's HTTP client
    // does) would otherwise wait for the delayed acknowledgement, about 40 ms, on every
    // request whose body follows its headers in a separate write. Linux turns the mode off
    // by itself, so it is asked again on every read.
    void quickAck()
    {
#if defined(TCP_QUICKACK)
        const int on = 1;
        ::setsockopt(int(socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    }
    void scan()
    {
        quickAck();
        if (m_refusal != RequestScanner::Verdict::fine) {
            drop();
            return;
        }
        const QByteArray fresh = peek(bytesAvailable());
        const auto verdict = m_scanner.feed(fresh);
        if (verdict == RequestScanner::Verdict::fine) {
            updateDeadline(!fresh.isEmpty());
            return;
        }
        m_refusal = verdict;
        updateDeadline(false);
        drop();
        // Requests that came whole before the refused one in these bytes are still the
        // library's to read and answer; the refusal then waits for their answers.
        m_release = fresh.left(m_scanner.startInLastFeed());
        if (m_release.isEmpty()) {
            if (m_owed == 0)
                sendRefusal();
            return;
        }
        QPointer<GuardedSocket> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard && guard->m_owed == 0 && !guard->m_answered)
                guard->sendRefusal();
        });
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_release.isEmpty())
            return QTcpSocket::readData(data, maxSize);
        const qint64 n = qMin<qint64>(maxSize, m_release.size());
        std::memcpy(data, m_release.constData(), size_t(n));
        m_release.remove(0, qsizetype(n));
        return n;
    }
    qint64 bytesAvailable() const override
    {
        return QTcpSocket::bytesAvailable() + m_release.size();
    }

private:
    // Reads what arrived past a refusal and lets it go, taking it from the library's reader.
    void drop()
    {
        if (isTransactionStarted())
            commitTransaction();
        while (bytesAvailable() > 0)
            skip(bytesAvailable());
    }

    void sendRefusal()
    {
        m_answered = true;
        m_deadline.stop();
        HttpReply reply = m_held;
        if (m_refusal != RequestScanner::Verdict::held) {
            reply = {};
            reply.status = RequestScanner::status(m_refusal);
            reply.body = errorBody(QStringLiteral("PGRST%1").arg(reply.status),
                QString::fromLatin1(RequestScanner::message(m_refusal)));
        }
        write(serializeReply(reply, false, true));
        flush();
        releaseFreedMemory();
        QPointer<GuardedSocket> guard(this);
        QTimer::singleShot(lingerMs, this, [guard] {
            if (guard)
                guard->disconnectFromHost();
        });
        // A client that read the answer and closed its side ends the connection at once.
        connect(this, &QTcpSocket::readChannelFinished, this, &QTcpSocket::disconnectFromHost);
    }

    RequestScanner m_scanner;
    std::shared_ptr<ConnectionCounts> m_counts;
    GuardedServer::HeadGate m_gate;
    QByteArray m_client;
    /// Bytes taken from the socket that still belong to the library's reader.
    QByteArray m_release;
    RequestScanner::Verdict m_refusal = RequestScanner::Verdict::fine;
    /// The answer of a request refused at its head.
    HttpReply m_held {};
    int m_owed = 0;
    bool m_answered = false;
    /// Body bytes in the budget: of the request still arriving, and of each request that came
    /// whole and is not answered yet, in order.
    qint64 m_current = 0;
    QList<qint64> m_awaiting {};
    QTimer m_deadline;
    Deadline m_deadlineKind = Deadline::none;
};

// Answers a connection past a cap without taking it in, and closes it.
void refuseAtOnce(qintptr descriptor)
{
    static const QByteArray body = errorBody(QStringLiteral("PGRST503"),
        QStringLiteral("the gateway holds as many connections as it serves; try again shortly"));
    static const QByteArray answer = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: "
        + QByteArray::number(retryAfterSeconds)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const auto n = ::send(
        int(descriptor), answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(int(descriptor), SHUT_WR);
    ::close(int(descriptor));
}

QByteArray peerKey(qintptr descriptor)
{
    sockaddr_storage peer {};
    socklen_t size = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return {};
    return clientKeyOf(QHostAddress(reinterpret_cast<const sockaddr *>(&peer))).toUtf8();
}

} // namespace

GuardedServer::GuardedServer(
    RequestLimits limits, ConnectionLimits connections, HeadGate gate, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_gate(std::move(gate))
    , m_counts(std::make_shared<ConnectionCounts>())
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        connections.maxConnections = int(qBound<qint64>(
            1, qint64(files.rlim_cur) - reservedFiles, qint64(connections.maxConnections)));
    connections.maxPerClient = qBound(1, connections.maxPerClient, connections.maxConnections);
    m_counts->limits = connections;
    // Out of open files, the listening socket stops accepting: it takes up again shortly,
    // once connections that ended gave some back.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        QTimer::singleShot(acceptRetryMs, this, [this] { resumeAccepting(); });
    });
}

const ConnectionLimits &GuardedServer::connectionLimits() const
{
    return m_counts->limits;
}

int GuardedServer::openConnections() const
{
    return m_counts->open;
}

qint64 GuardedServer::bodiesInFlight() const
{
    return m_counts->bodiesInFlight;
}

void GuardedServer::incomingConnection(qintptr descriptor)
{
    const QByteArray client = peerKey(descriptor);
    if (m_counts->open >= m_counts->limits.maxConnections
        || m_counts->perClient.value(client) >= m_counts->limits.maxPerClient) {
        refuseAtOnce(descriptor);
        return;
    }
    auto *socket = new GuardedSocket(m_limits, m_counts, m_gate, client, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    // An answer is written whole in one go: it goes out at once, never held for an
    // acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    addPendingConnection(socket);
}

void GuardedServer::answerBegun(QTcpSocket *socket)
{
    if (auto *guarded = dynamic_cast<GuardedSocket *>(socket))
        guarded->answerBegun();
}

void GuardedServer::answerEnded(QTcpSocket *socket)
{
    if (auto *guarded = dynamic_cast<GuardedSocket *>(socket))
        guarded->answerEnded();
}

QString clientKeyOf(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 four = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(four).toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR bytes = address.toIPv6Address();
        for (int i = 8; i < 16; ++i)
            bytes[i] = 0;
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    return address.toString();
}

QByteArray serializeReply(const HttpReply &reply, bool head, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(head ? 0 : reply.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!head)
        out += reply.body;
    return out;
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kpb
