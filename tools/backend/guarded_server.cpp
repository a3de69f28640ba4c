#include "guarded_server.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kpb {

namespace {

// How long a refused connection is still read (and its bytes dropped) so that the client,
// still sending, reads the answer instead of a reset connection.
constexpr int lingerMs = 5000;

class GuardedSocket : public QTcpSocket
{
public:
    GuardedSocket(RequestLimits limits, QObject *parent)
        : QTcpSocket(parent)
        , m_scanner(limits)
    {
        // Connected before the server library connects its own reader, so every new byte is
        // measured before the library sees it.
        connect(this, &QTcpSocket::readyRead, this, &GuardedSocket::scan);
    }

    void answerBegun() { ++m_owed; }
    void answerEnded()
    {
        m_owed = qMax(0, m_owed - 1);
        if (m_owed == 0 && m_refusal != RequestScanner::Verdict::fine && !m_answered)
            sendRefusal();
    }

private:
    void scan()
    {
        if (m_refusal != RequestScanner::Verdict::fine) {
            drop();
            return;
        }
        const QByteArray fresh = peek(bytesAvailable());
        const auto verdict = m_scanner.feed(fresh);
        if (verdict == RequestScanner::Verdict::fine)
            return;
        m_refusal = verdict;
        drop();
        if (m_owed == 0)
            sendRefusal();
    }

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
        const int status = RequestScanner::status(m_refusal);
        const QByteArray body = QJsonDocument(
            QJsonObject { { QStringLiteral("code"), QStringLiteral("PGRST%1").arg(status) },
                { QStringLiteral("message"),
                    QString::fromLatin1(RequestScanner::message(m_refusal)) },
                { QStringLiteral("details"), QJsonValue() },
                { QStringLiteral("hint"), QJsonValue() } })
                                    .toJson(QJsonDocument::Compact);
        static const QHash<int, QByteArray> reasons { { 400, "Bad Request" },
            { 413, "Payload Too Large" }, { 414, "URI Too Long" },
            { 431, "Request Header Fields Too Large" } };
        write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status)
            + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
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
    RequestScanner::Verdict m_refusal = RequestScanner::Verdict::fine;
    int m_owed = 0;
    bool m_answered = false;
};

} // namespace

void GuardedServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new GuardedSocket(m_limits, this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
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

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kpb
