#pragma once

// The listening socket of the gateway, with the limits applied on the wire, so that no caller
// can hold the gateway's memory, its open files or its connections:
// - each connection's bytes pass a RequestScanner before the server library reads them, and a
//   request past a limit is answered (414, 431, 413 or 400, after the answers owed to earlier
//   requests of the connection) and the connection closed, without the request ever being
//   held whole;
// - a request's head is judged before its body is read (a route that needs a signed-in user
//   refuses a caller without one there), and every body in flight counts against one budget
//   for all connections: past it, a request is answered 503 with Retry-After before its body;
// - a body larger than a threshold is written to an unnamed file of the gateway's folder as it
//   arrives (one budget of its own for all such files), and given to the server library only
//   once it has come whole: the library is handed the request's head with an empty body, and
//   the route takes the file's bytes as a read-only mapped view (takeSpooledBody); a body come
//   whole waits in its file, in arrival order, for room in the memory budget. The server
//   library (Qt HttpServer 6.4) cannot stream a body to a route: it hands a request over only
//   once it is whole, with its body as one array, and keeps every byte it read of a request
//   until then; so the guard takes the body out of the stream before the library reads it;
// - the library is handed one request per read (it was seen to lose a request that came in
//   one read behind a POST announcing an empty body, as heads naming a file do);
// - a request's head must come whole within a deadline, its body must keep moving, and a
//   connection with nothing asked is closed after an idle deadline;
// - open connections are capped per client (an IPv6 client by its /64) and in all, the total
//   kept under the process's open-file limit: a connection past a cap is answered 503 and
//   closed at once while the open ones go on being served, and running out of open files
//   pauses accepting for a moment instead of ending the gateway.

#include "body_spool.h"
#include "http_types.h"
#include "request_scanner.h"

#include <QHash>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace kpb {

/// The deadlines and caps of connections.
struct ConnectionLimits
{
    /// From a request's first byte until its head has come whole.
    int headMs = 10'000;
    /// The longest pause inside a body.
    int bodyStallMs = 15'000;
    /// The longest wait for a next request on a connection with nothing owed.
    int idleMs = 60'000;
    /// Open connections in all; lowered to fit the open-file limit.
    int maxConnections = 4096;
    /// Open connections of one client address (IPv6: of one /64).
    int maxPerClient = 256;
    /// Bytes of all request bodies held in memory at once: received or being received into
    /// memory, or received into a file and being handled.
    qint64 bodyBudgetBytes = 80 * 1024 * 1024;
    /// The folder of the files that receive large bodies; empty keeps every body in memory.
    QString spoolFolder {};
    /// A body announced larger than this goes to a file.
    qint64 spoolThresholdBytes = 1024 * 1024;
    /// Bytes of all bodies in files at once.
    qint64 spoolBudgetBytes = qint64(1024) * 1024 * 1024;
};

struct ConnectionCounts;

class GuardedServer : public QTcpServer
{
    Q_OBJECT
public:
    /// Judges a request's head (for a route that needs a signed-in user, the caller's token):
    /// a reply refuses it before its body is read.
    using HeadGate = std::function<std::optional<HttpReply>(const RequestHead &)>;

    GuardedServer(RequestLimits limits, ConnectionLimits connections, HeadGate gate,
        QObject *parent = nullptr);

    /// An answer of the gateway to a request of socket is on its way (begun) or written (ended):
    /// a refusal waits for the answers owed before it.
    static void answerBegun(QTcpSocket *socket);
    static void answerEnded(QTcpSocket *socket);

    /// The header with which a request's head, as the library reads it, names its body
    /// received into a file; the gateway removes it from every head a client sends.
    static const QByteArray &spooledBodyHeader();
    /// The body of socket's request whose head named it, once; null when there is none.
    static std::shared_ptr<SpooledBody> takeSpooledBody(QTcpSocket *socket, const QByteArray &name);

    /// The limits in force (the total cap fitted to the open-file limit).
    const ConnectionLimits &connectionLimits() const;
    int openConnections() const;
    qint64 bodiesInFlight() const;
    qint64 spooledInFlight() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    RequestLimits m_limits;
    HeadGate m_gate;
    std::shared_ptr<ConnectionCounts> m_counts;
};

/// The key under which limits count a client: an IPv4 address (also when mapped into IPv6)
/// as it is, an IPv6 address by its /64, since one subscriber holds a whole /64.
QString clientKeyOf(const QHostAddress &address);

/// A reply as bytes on the wire: status line, headers, Content-Length (0 for a HEAD request),
/// "Connection: close" when the connection ends after it, and the body.
QByteArray serializeReply(const HttpReply &reply, bool head, bool close);

/// Hands memory freed by a large request back to the system: the allocator keeps it otherwise,
/// and a few such requests would leave the gateway holding gigabytes it no longer uses.
void releaseFreedMemory();

} // namespace kpb
