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
// What the socket reads ahead while its body waits for room.
constexpr qint64 parkedReadBuffer = 64 * 1024;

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
        { 503, "Service Unavailable" }, { 507, "Insufficient Storage" } };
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
    qint64 spooledInFlight = 0;
    /// Connections whose body came whole into a file and waits for room in the memory
    /// budget, in the order they came.
    QList<QPointer<QTcpSocket>> waitingForRoom {};
};

namespace {

/// What one request holds of the budgets: bytes in memory and bytes in a file.
struct HeldBytes
{
    qint64 memory = 0;
    qint64 spooled = 0;
};

/// The head as the server library is to read it: without any line naming a received body, and
/// for a body received into a file (named by serial), with an empty body that names it.
QByteArray headForLibrary(const QByteArray &head, const QByteArray &serial)
{
    QByteArray out;
    out.reserve(head.size() + 64);
    qsizetype at = 0;
    bool requestLineSeen = false;
    while (at < head.size()) {
        qsizetype end = head.indexOf('\n', at);
        end = end < 0 ? head.size() : end + 1;
        const QByteArrayView line(head.constData() + at, end - at);
        at = end;
        const bool blank = line.trimmed().isEmpty();
        if (!requestLineSeen) {
            // The request line, and blank lines before it.
            out += line;
            requestLineSeen = !blank;
            continue;
        }
        if (blank) {
            if (!serial.isEmpty())
                out += "Content-Length: 0\r\n" + GuardedServer::spooledBodyHeader() + ": " + serial
                    + "\r\n";
            out += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name
            = colon > 0 ? line.first(colon).trimmed().toByteArray().toLower() : QByteArray();
        if (name == GuardedServer::spooledBodyHeader())
            continue;
        if (!serial.isEmpty() && (name == "content-length" || name == "transfer-encoding"))
            continue;
        out += line;
    }
    return out;
}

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
            if (m_spool) {
                if (m_counts->spooledInFlight + bytes > m_counts->limits.spoolBudgetBytes) {
                    m_held = busyReply(busyText());
                    return false;
                }
                m_counts->spooledInFlight += bytes;
                m_current.spooled += bytes;
                return true;
            }
            if (!reserveMemory(bytes)) {
                m_held = busyReply(busyText());
                return false;
            }
            m_current.memory += bytes;
            return true;
        };
        m_scanner.onBytes = [this](RequestScanner::Part part, const char *data, qint64 size) {
            took(part, data, size);
        };
        m_scanner.onRequestEnded = [this] { requestEnded(); };
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &GuardedSocket::deadlinePassed);
        // Connected before the server library connects its own reader, so every new byte is
        // measured (and a large body taken to its file) before the library reads anything.
        connect(this, &QTcpSocket::readyRead, this, &GuardedSocket::scan);
        updateDeadline(false);
    }

    ~GuardedSocket() override
    {
        leaveRoomQueue();
        HeldBytes held = m_current;
        for (const HeldBytes &b : std::as_const(m_awaiting)) {
            held.memory += b.memory;
            held.spooled += b.spooled;
        }
        m_counts->bodiesInFlight -= held.memory;
        m_counts->spooledInFlight -= held.spooled;
        --m_counts->open;
        auto it = m_counts->perClient.find(m_client);
        if (it != m_counts->perClient.end() && --*it <= 0)
            m_counts->perClient.erase(it);
        giveRoom(m_counts);
    }

    void answerBegun() { ++m_owed; }
    void answerEnded()
    {
        m_owed = qMax(0, m_owed - 1);
        if (!m_awaiting.isEmpty()) {
            const HeldBytes done = m_awaiting.takeFirst();
            m_counts->bodiesInFlight -= done.memory;
            m_counts->spooledInFlight -= done.spooled;
            giveRoom(m_counts);
        }
        refuseOnceAnswered();
        updateDeadline(false);
    }

    // A refusal goes out once every request before it was handed over and answered.
    void refuseOnceAnswered()
    {
        if (m_owed == 0 && m_release.isEmpty() && m_refusal != RequestScanner::Verdict::fine
            && !m_answered)
            sendRefusal();
    }

    std::shared_ptr<SpooledBody> takeSpooled(const QByteArray &serial)
    {
        return m_spooledReady.take(serial);
    }

    /// Hands the waiting bodies, in order, the room the memory budget has for them.
    static void giveRoom(const std::shared_ptr<ConnectionCounts> &counts)
    {
        while (!counts->waitingForRoom.isEmpty()) {
            auto *next = dynamic_cast<GuardedSocket *>(counts->waitingForRoom.first().data());
            if (!next || !next->m_parkedSpool) {
                counts->waitingForRoom.removeFirst();
                continue;
            }
            if (!next->reserveMemory(next->m_parkedSpool->size()))
                return;
            counts->waitingForRoom.removeFirst();
            next->roomGiven();
        }
    }

private:
    enum class Deadline { none, idle, head, body, room };

    static QString busyText()
    {
        return QStringLiteral(
            "the gateway is receiving as many bodies as it holds at once; try again shortly");
    }

    bool reserveMemory(qint64 bytes)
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
        const ConnectionLimits &l = m_counts->limits;
        // A chunked body, whose size is not told, goes to a file too, counted chunk by chunk.
        const bool chunked = head.contentLength < 0;
        if (!l.spoolFolder.isEmpty() && (chunked || head.contentLength > l.spoolThresholdBytes)) {
            const qint64 announced = qMax<qint64>(0, head.contentLength);
            if (m_counts->spooledInFlight + announced > l.spoolBudgetBytes) {
                m_held = busyReply(busyText());
                return false;
            }
            SpooledBody::Failure failure {};
            m_spool = SpooledBody::create(l.spoolFolder, &failure);
            if (!m_spool) {
                m_held = spoolFailureReply(failure);
                return false;
            }
            m_counts->spooledInFlight += announced;
            m_current.spooled = announced;
            return true; // the head goes to the library once the body is in its file
        }
        if (head.contentLength > 0) {
            if (!reserveMemory(head.contentLength)) {
                m_held = busyReply(busyText());
                return false;
            }
            m_current.memory = head.contentLength;
        }
        m_release += headForLibrary(m_head, {});
        m_head.clear();
        return true;
    }

    static HttpReply spoolFailureReply(SpooledBody::Failure failure)
    {
        if (failure == SpooledBody::Failure::diskFull) {
            HttpReply r;
            r.status = 507;
            r.body = errorBody(QStringLiteral("PGRST507"),
                QStringLiteral("the gateway has no room on its disk for this body"));
            return r;
        }
        return busyReply(
            QStringLiteral("the gateway cannot take this body now; try again shortly"));
    }

    // Bytes of the connection as the scanner reads them: a head is kept until it has come
    // whole, the content of a body going to a file is written there, the rest is the
    // library's to read.
    void took(RequestScanner::Part part, const char *data, qint64 size)
    {
        m_scanned += size;
        if (m_failed)
            return;
        switch (part) {
        case RequestScanner::Part::head:
            m_head.append(data, qsizetype(size));
            return;
        case RequestScanner::Part::content:
            if (m_spool) {
                SpooledBody::Failure failure {};
                if (!m_spool->append(data, size, &failure)) {
                    m_spool.reset();
                    m_held = spoolFailureReply(failure);
                    m_failed = true;
                }
                return;
            }
            break;
        case RequestScanner::Part::framing:
            if (m_spool)
                return; // the file holds the content alone
            break;
        }
        m_release.append(data, qsizetype(size));
    }

    void requestEnded()
    {
        if (m_failed)
            return;
        if (m_spool) {
            // In memory from here on, as the route reads it: in the budget, after those that
            // wait for room already; until there is room, it waits in its file.
            const qint64 size = m_spool->size();
            if (size > m_counts->limits.bodyBudgetBytes) {
                m_spool.reset();
                m_held = busyReply(busyText());
                m_failed = true;
                return;
            }
            if (!m_counts->waitingForRoom.isEmpty() || !reserveMemory(size))
                return waitForRoom();
            handOverSpooled(std::move(m_spool), m_head);
        }
        requestHandedOver();
    }

    void handOverSpooled(std::shared_ptr<SpooledBody> body, const QByteArray &head)
    {
        m_current.memory = body->size();
        const QByteArray serial = QByteArray::number(++m_spoolSerial);
        m_spooledReady.insert(serial, std::move(body));
        m_release += headForLibrary(head, serial);
    }

    // Out of the queue of bodies waiting for room in memory (and any closed socket with it).
    void leaveRoomQueue()
    {
        m_counts->waitingForRoom.removeIf(
            [this](const QPointer<QTcpSocket> &s) { return s.isNull() || s == this; });
    }

    // The connection is read no further (but for a small buffer) while its body waits.
    void waitForRoom()
    {
        m_parkedSpool = std::move(m_spool);
        m_spool.reset();
        m_parkedHead = std::move(m_head);
        m_head.clear();
        m_parked = true;
        m_scanner.pause();
        setReadBufferSize(parkedReadBuffer);
        m_counts->waitingForRoom.append(this);
        m_deadlineKind = Deadline::room;
        m_deadline.start(m_counts->limits.bodyStallMs);
    }

    // The memory budget holds the waiting body now: the request goes to the library and the
    // connection is read on.
    void roomGiven()
    {
        m_deadline.stop();
        m_deadlineKind = Deadline::none;
        m_parked = false;
        setReadBufferSize(0);
        handOverSpooled(std::move(m_parkedSpool), m_parkedHead);
        m_parkedSpool.reset();
        m_parkedHead.clear();
        requestHandedOver();
        m_scanner.resume();
        QPointer<GuardedSocket> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                emit guard->readyRead();
        });
    }

    void requestHandedOver()
    {
        m_head.clear();
        m_awaiting.append(m_current);
        m_current = {};
        m_deadlineKind = Deadline::none;
        m_releaseMark = m_release.size();
        m_requestEnds.append(m_release.size());
    }

    // The deadline that fits where the connection is: the head's from its first byte, the
    // body's from its last byte, the idle one once nothing is asked or owed; none while an
    // answer is owed or once the connection is a WebSocket (the realtime side keeps its own).
    void updateDeadline(bool bytesCame)
    {
        if (m_parked)
            return; // the wait for room keeps its own deadline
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
        if (m_deadlineKind == Deadline::room) {
            // No room came in time: told to come back, as a body past the budget is.
            leaveRoomQueue();
            m_parked = false;
            setReadBufferSize(0);
            m_parkedSpool.reset();
            m_parkedHead.clear();
            m_unscanned.clear();
            m_held = busyReply(busyText());
            m_failed = true;
            m_refusal = RequestScanner::Verdict::held;
            m_deadlineKind = Deadline::none;
            dropArrived();
            refuseOnceAnswered();
            giveRoom(m_counts);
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

    // Takes every byte that arrived from the socket's buffer and hands the library, in the
    // same emission of readyRead (the library's reader is connected after this one), what is
    // its to read: whole heads and the bodies kept in memory; a body going to a file stays
    // out of memory but for the buffer of one read.
    void scan()
    {
        quickAck();
        if (m_refusal != RequestScanner::Verdict::fine) {
            dropArrived();
            return;
        }
        if (m_scanner.upgraded() || m_parked)
            return; // the WebSocket side reads the socket itself; a waiting body holds it
        // The library keeps what it read inside a transaction it ends only when a request is
        // whole; it never reads those bytes again (it parses as they come), so they are let
        // go here rather than held for a body that may be large.
        if (isTransactionStarted())
            commitTransaction();
        m_rawOnly = true;
        const QByteArray fresh = m_unscanned + read(QTcpSocket::bytesAvailable());
        m_rawOnly = false;
        m_unscanned.clear();
        m_releaseMark = m_release.size();
        m_scanned = 0;
        const auto verdict = m_scanner.feed(fresh);
        if (m_parked)
            m_unscanned = fresh.mid(qMin(m_scanned, fresh.size()));
        if (verdict == RequestScanner::Verdict::fine && !m_failed) {
            if (m_scanner.upgraded()) {
                // The upgrade's head and whatever followed it: the WebSocket side reads them
                // from the library's transaction, the later bytes from the socket.
                m_release += headForLibrary(m_head, {});
                m_release += QByteArrayView(fresh).sliced(qMin(m_scanned, fresh.size()));
                m_head.clear();
            }
            updateDeadline(!fresh.isEmpty());
            return;
        }
        m_refusal = m_failed ? RequestScanner::Verdict::held : verdict;
        // Requests that came whole before the refused one are still the library's to read and
        // answer; the refusal then waits for their answers.
        m_release.truncate(m_releaseMark);
        m_requestEnds.removeIf([this](qsizetype end) { return end > m_release.size(); });
        m_spool.reset();
        m_head.clear();
        updateDeadline(false);
        dropArrived();
        if (m_release.isEmpty()) {
            if (m_owed == 0)
                sendRefusal();
            return;
        }
        QPointer<GuardedSocket> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                guard->refuseOnceAnswered();
        });
    }

protected:
    // The library is handed one request per read: it was seen to lose a request that came in
    // one read behind a POST whose head announces an empty body, as every head naming a body
    // in a file does. At a request's end the read stops; the next request is offered on a
    // later turn of the event loop, once the library has taken this one.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_rawOnly || m_releasePaused || m_release.isEmpty())
            return m_rawOnly || m_release.isEmpty() ? QTcpSocket::readData(data, maxSize) : 0;
        while (!m_requestEnds.isEmpty() && m_requestEnds.first() <= 0)
            m_requestEnds.removeFirst();
        qint64 n = qMin<qint64>(maxSize, m_release.size());
        if (!m_requestEnds.isEmpty())
            n = qMin<qint64>(n, m_requestEnds.first());
        std::memcpy(data, m_release.constData(), size_t(n));
        m_release.remove(0, qsizetype(n));
        for (qsizetype &end : m_requestEnds)
            end -= n;
        if (!m_requestEnds.isEmpty() && m_requestEnds.first() == 0) {
            m_requestEnds.removeFirst();
            if (!m_release.isEmpty())
                offerNextRequest();
        }
        return n;
    }
    qint64 bytesAvailable() const override
    {
        return QTcpSocket::bytesAvailable() + (m_rawOnly || m_releasePaused ? 0 : m_release.size());
    }

private:
    void offerNextRequest()
    {
        m_releasePaused = true;
        QPointer<GuardedSocket> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (!guard)
                return;
            guard->m_releasePaused = false;
            if (!guard->m_release.isEmpty())
                emit guard->readyRead();
            guard->refuseOnceAnswered();
        });
    }

    // Reads what arrived past a refusal and lets it go, taking it from the library's reader.
    void dropArrived()
    {
        if (isTransactionStarted())
            commitTransaction();
        m_rawOnly = true;
        while (QTcpSocket::bytesAvailable() > 0)
            skip(QTcpSocket::bytesAvailable());
        m_rawOnly = false;
    }
    // As dropArrived, and what was not handed to the library yet.
    void drop()
    {
        m_release.clear();
        m_requestEnds.clear();
        dropArrived();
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
    /// Bytes the library is to read, in order; it reads them all in the emission of readyRead
    /// in which they were put here.
    QByteArray m_release;
    /// Where in m_release the request being scanned began (what a refusal takes back).
    qsizetype m_releaseMark = 0;
    /// Where in m_release each request handed over whole ends, and whether the library is to
    /// read the next one on a later turn.
    QList<qsizetype> m_requestEnds;
    bool m_releasePaused = false;
    /// While the guard itself reads the socket: the library's bytes are not offered.
    bool m_rawOnly = false;
    /// Bytes of the last read the scanner went over.
    qsizetype m_scanned = 0;
    /// The head of the request being scanned, until it is whole (and, for a body going to a
    /// file, until the body is).
    QByteArray m_head;
    /// The file of the body being received, and the files of bodies received whole that the
    /// library's heads name.
    std::shared_ptr<SpooledBody> m_spool;
    QHash<QByteArray, std::shared_ptr<SpooledBody>> m_spooledReady;
    quint64 m_spoolSerial = 0;
    /// The request being received is refused by the guard itself (m_held answers it).
    bool m_failed = false;
    /// A body that came whole into its file and waits for room in the memory budget, with its
    /// head, and the bytes after it, which are scanned once it has room.
    bool m_parked = false;
    std::shared_ptr<SpooledBody> m_parkedSpool;
    QByteArray m_parkedHead;
    QByteArray m_unscanned;
    RequestScanner::Verdict m_refusal = RequestScanner::Verdict::fine;
    /// The answer of a request refused at its head.
    HttpReply m_held {};
    int m_owed = 0;
    bool m_answered = false;
    /// What the budgets hold: for the request still arriving, and for each request that came
    /// whole and is not answered yet, in order.
    HeldBytes m_current {};
    QList<HeldBytes> m_awaiting {};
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

qint64 GuardedServer::spooledInFlight() const
{
    return m_counts->spooledInFlight;
}

const QByteArray &GuardedServer::spooledBodyHeader()
{
    static const QByteArray name = "x-kalvoren-received-body";
    return name;
}

std::shared_ptr<SpooledBody> GuardedServer::takeSpooledBody(
    QTcpSocket *socket, const QByteArray &name)
{
    if (auto *guarded = dynamic_cast<GuardedSocket *>(socket))
        return guarded->takeSpooled(name);
    return nullptr;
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
