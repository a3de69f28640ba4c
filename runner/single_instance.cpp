#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace kp::host {

namespace {
/// The longest message a later start may send; anything beyond is dropped.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
/// The pause between two attempts to reach an instance that is still starting.
constexpr int kHandOverRetryMs = 50;
/// The message ends with an empty line; the running instance answers it with this line once
/// it has taken the message in. A start that hears no answer has not been heard.
constexpr char kEndOfMessage[] = "\n\n";
constexpr char kAnswer[] = "ok\n";
} // namespace

SingleInstance::SingleInstance(
    const QString &name, const QString &folder, int handOverTimeLimitMs, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_socketPath(QDir(folder).filePath(name + QStringLiteral(".socket")))
    , m_lockPath(QDir(folder).filePath(name + QStringLiteral(".lock")))
    , m_handOverTimeLimitMs(handOverTimeLimitMs)
    , m_lock(std::make_unique<QLockFile>(m_lockPath))
{
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::isPrivateFolder(const QString &folder)
{
    struct stat info
    {
    };
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<uint> SingleInstance::peerUser(const QLocalSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return std::nullopt;
#ifdef SO_PEERCRED
    struct ucred credentials
    {
    };
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return uint(credentials.uid);
#else
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(int(descriptor), &user, &group) != 0)
        return std::nullopt;
    return uint(user);
#endif
}

SingleInstance::HandOverStep SingleInstance::handOverOnce(const QDeadlineTimer &deadline) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(500))
        return HandOverStep::NotListening;
    if (peerUser(socket) != std::optional<uint>(::getuid())) {
        socket.abort(); // not this user's instance: it hears nothing
        return HandOverStep::NotListening;
    }
    QByteArray message("activate\n");
    for (const QString &argument : m_arguments) {
        if (!argument.isEmpty() && !argument.contains(QLatin1Char('\n')))
            message += argument.toUtf8() + '\n';
    }
    message = message.left(kMaxMessageBytes - 1);
    message.truncate(message.lastIndexOf('\n') + 1);
    message += '\n';
    socket.write(message);
    // A connection is taken by the system even from an instance that hangs: only its answer
    // tells that it heard. It is waited for until the time limit, at least a second.
    const int wait = int(qMax<qint64>(1000, deadline.remainingTime()));
    QByteArray answer;
    QDeadlineTimer answerDeadline(wait);
    while (!answer.contains('\n') && !answerDeadline.hasExpired()) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(int(qMax<qint64>(1, answerDeadline.remainingTime()))))
            break;
        answer += socket.read(16);
    }
    socket.abort();
    return answer.startsWith(kAnswer) ? HandOverStep::Answered : HandOverStep::Silent;
}

bool SingleInstance::handOver() const
{
    // The instance takes its lock before it listens: one that is still starting is given the
    // time limit to answer.
    const QDeadlineTimer deadline(m_handOverTimeLimitMs);
    for (;;) {
        switch (handOverOnce(deadline)) {
        case HandOverStep::Answered:
            return true;
        case HandOverStep::Silent:
            return false;
        case HandOverStep::NotListening:
            break;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kHandOverRetryMs);
    }
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (!isPrivateFolder(m_folder))
        return Outcome::GuardUnavailable;
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            return Outcome::GuardUnavailable;
        return handOver() ? Outcome::HandedOver : Outcome::Unreachable;
    }
    listen();
    return Outcome::Primary;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // a socket left by a crashed instance
    if (!m_server->listen(m_socketPath))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            if (peerUser(*client) != std::optional<uint>(::getuid())) {
                client->abort(); // another account's start is not heard
                client->deleteLater();
                continue;
            }
            // The message is complete at its empty line, which is answered; a start that
            // disconnects before it is not heard.
            auto message = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, this, [this, client, message] {
                const bool taken = message->endsWith(kEndOfMessage);
                if (!taken)
                    message->append(client->read(kMaxMessageBytes - message->size()));
                client->readAll(); // beyond the limit, or after the message: dropped
                const qsizetype end = message->indexOf(kEndOfMessage);
                if (taken || end < 0)
                    return;
                message->truncate(end + 2);
                client->write(kAnswer);
                client->flush();
                readMessage(*message);
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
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
