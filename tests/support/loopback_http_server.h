#pragma once

// A small HTTP/1.1 server on 127.0.0.1 and a port the system picks, for tests of code that
// fetches from the web (map links, map tiles): each path answers with a scripted status,
// headers and body; a body can be held back and dribbled out a few bytes at a time (a server
// that never finishes), or sent without a length so only the connection's end closes it. It
// counts the requests per path and keeps their headers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace kp::test {

class LoopbackHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers {};
        QByteArray body {};
        /// Sends the headers, then a byte of the body every 50 ms, never the end.
        bool dribble = false;
        /// No Content-Length: the body ends when the connection closes.
        bool unsized = false;
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString url(const QByteArray &path = "/") const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())
            + QString::fromLatin1(path);
    }
    quint16 port() const { return m_server.serverPort(); }

    void answer(const QByteArray &path, Answer a) { m_answers.insert(path, std::move(a)); }
    /// Answers every path not scripted: the function gets the path.
    void fallback(std::function<Answer(const QByteArray &)> f) { m_fallback = std::move(f); }
    void redirect(const QByteArray &path, const QByteArray &location, int status = 302)
    {
        answer(path, { status, { { "Location", location } }, {} });
    }

    int requests(const QByteArray &path) const { return m_counts.value(path); }
    int totalRequests() const
    {
        int n = 0;
        for (int c : m_counts)
            n += c;
        return n;
    }
    /// The value of a header of the last request (lower-case name).
    QByteArray lastHeader(const QByteArray &name) const { return m_lastHeaders.value(name); }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->remove(0, end + 4);
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            const QByteArray path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    m_lastHeaders.insert(lines[i].left(colon).trimmed().toLower(),
                        lines[i].mid(colon + 1).trimmed());
            }
            ++m_counts[path];
            respond(socket,
                m_answers.contains(path) ? m_answers.value(path)
                    : m_fallback         ? m_fallback(path)
                                         : Answer { 404, {}, "not found" });
        });
    }

    void respond(QTcpSocket *socket, const Answer &a)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        for (const auto &[k, v] : a.headers)
            head += k + ": " + v + "\r\n";
        if (!a.unsized)
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        head += a.unsized ? "Connection: close\r\n\r\n" : "\r\n";
        socket->write(head);
        if (a.dribble) {
            auto *timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            const QByteArray body = a.body;
            QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
                if (*sent < body.size())
                    socket->write(body.mid((*sent)++, 1));
            });
            timer->start(50);
            return;
        }
        socket->write(a.body);
        if (a.unsized)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    std::function<Answer(const QByteArray &)> m_fallback;
    QHash<QByteArray, int> m_counts;
    QHash<QByteArray, QByteArray> m_lastHeaders;
};

} // namespace kp::test
