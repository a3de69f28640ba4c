#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <memory>

namespace kp::host {

namespace {
/// The longest message a later start may send; anything beyond is dropped.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_serverName(QStringLiteral("%1-%2").arg(name).arg(::getuid()))
    , m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(name + QStringLiteral(".lock"))))
{
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::notifyRunningInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(500))
        return false;
    QByteArray message("activate\n");
    for (const QString &argument : m_arguments) {
        if (!argument.contains(QLatin1Char('\n')))
            message += argument.toUtf8() + '\n';
    }
    socket.write(message.left(kMaxMessageBytes));
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (notifyRunningInstance())
        return Outcome::AnotherIsRunning;
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Outcome::AnotherIsRunning;
        return Outcome::GuardUnavailable; // go on without the guard
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName); // a socket left by a crashed instance
    if (!m_server->listen(m_serverName))
        return Outcome::Primary;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            // The message is complete when the later start disconnects.
            auto message = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, this, [client, message] {
                message->append(client->read(kMaxMessageBytes - message->size()));
                client->readAll(); // beyond the limit: dropped
            });
            connect(client, &QLocalSocket::disconnected, this, [this, client, message] {
                message->append(client->read(kMaxMessageBytes - message->size()));
                readMessage(*message);
                client->deleteLater();
            });
        }
    });
    return Outcome::Primary;
}

void SingleInstance::readMessage(const QByteArray &message)
{
    QList<QByteArray> lines = message.split('\n');
    if (lines.isEmpty() || lines.takeFirst() != "activate")
        return;
    emit activationRequested();
    QStringList arguments;
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            arguments << QString::fromUtf8(line);
    }
    if (!arguments.isEmpty())
        emit argumentsReceived(arguments);
}

} // namespace kp::host
