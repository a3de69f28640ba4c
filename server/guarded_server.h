#pragma once

// The listening socket of the gateway, with the request size limits applied on the wire: each
// connection's bytes pass a RequestScanner before the server library reads them, and a request
// past a limit is answered (414, 431, 413 or 400, after the answers owed to earlier requests of
// the connection) and the connection closed, without the request ever being held whole.

#include "request_scanner.h"

#include <QTcpServer>

namespace kpb {

class GuardedServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit GuardedServer(RequestLimits limits, QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_limits(limits)
    { }

    /// An answer of the gateway to a request of socket is on its way (begun) or written (ended):
    /// a refusal waits for the answers owed before it.
    static void answerBegun(QTcpSocket *socket);
    static void answerEnded(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    RequestLimits m_limits;
};

/// Hands memory freed by a large request back to the system: the allocator keeps it otherwise,
/// and a few such requests would leave the gateway holding gigabytes it no longer uses.
void releaseFreedMemory();

} // namespace kpb
