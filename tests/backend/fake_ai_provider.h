#pragma once

// An OpenAI-compatible AI provider of our own on loopback (port 0), for the smart-entry
// functions: it answers each request with the next scripted answer (or a default one), can hold
// an answer back to run into the caller's time limit, and keeps every request it received.
//
//   FakeAiProvider provider;
//   provider.script({ 503, "{}" });                 // the first call fails
//   provider.script(FakeAiProvider::chat(lines));   // the second answers these lines
//   settings.baseUrl = provider.baseUrl();

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace kpb::test {

class FakeAiProvider
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body {};
        /// Never answer: the caller's time limit ends the call.
        bool hold = false;
        /// Close the connection without answering.
        bool drop = false;
    };
    struct Received
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    FakeAiProvider()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort()));
    }

    void script(Answer answer) { m_script.append(std::move(answer)); }
    /// What a call answers once the script is used up.
    void setDefault(Answer answer) { m_default = std::move(answer); }
    const QList<Received> &received() const { return m_received; }

    /// A chat completion whose message is the JSON object.
    static Answer chat(const QJsonObject &content)
    {
        const QJsonObject completion { { "choices",
            QJsonArray { QJsonObject { { "message",
                QJsonObject { { "role", "assistant" },
                    { "content",
                        QString::fromUtf8(
                            QJsonDocument(content).toJson(QJsonDocument::Compact)) } } } } } } };
        return { 200, QJsonDocument(completion).toJson(QJsonDocument::Compact) };
    }
    /// A transcription of verbose_json form.
    static Answer transcription(const QString &text, double seconds)
    {
        return { 200,
            QJsonDocument(QJsonObject { { "text", text }, { "duration", seconds } })
                .toJson(QJsonDocument::Compact) };
    }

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
            Received r;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                        lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = r.headers.value("content-length").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            r.body = buffer->mid(end + 4, length);
            buffer->clear();
            m_received.append(r);
            const Answer a = m_script.isEmpty() ? m_default : m_script.takeFirst();
            if (a.hold)
                return;
            if (a.drop) {
                socket->abort();
                return;
            }
            socket->write("HTTP/1.1 " + QByteArray::number(a.status)
                + " X\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QList<Answer> m_script;
    Answer m_default { 500, "{\"error\":\"no answer scripted\"}" };
    QList<Received> m_received;
};

} // namespace kpb::test
