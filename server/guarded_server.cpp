#include "guarded_server.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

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
        if (verdict == RequestScanner::Verdict::fine)
            return;
        m_refusal = verdict;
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
    /// Bytes taken from the socket that still belong to the library's reader.
    QByteArray m_release;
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

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kpb
