#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

namespace kp::host {

/// Keeps the program to one running instance per user. The first instance holds a lock file
/// and listens on a local socket beside it, both in the user's private runtime folder (owned by
/// the user, closed to everyone else), so no other account can listen in its place or read
/// what a later start hands over. A later start finds the lock held, connects to the socket,
/// checks that the instance answering runs as the same user, hands over its arguments (an app
/// link it was started with) and asks it to come to the front, then waits for the instance's
/// answer: an instance that hangs takes the connection but never answers, and the start then
/// says it does not answer. Each side checks the other's user: a connection from another
/// account is closed unread.
///
///   SingleInstance guard(name, runtimeFolder);
///   switch (guard.acquire()) { case SingleInstance::Outcome::HandedOver: return 0; ... }
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        /// This start is the running instance.
        Primary,
        /// Another instance of the user runs and took over this start's arguments.
        HandedOver,
        /// Another instance of the user holds the lock but did not answer in time (it hangs,
        /// or something else holds the socket's place).
        Unreachable,
        /// The folder is not the user's private folder (or the lock cannot be made): the
        /// program runs without the guard.
        GuardUnavailable,
    };

    /// How long a later start tries to reach the instance holding the lock (it may still be
    /// starting: the lock is taken before the socket listens).
    static constexpr int defaultHandOverTimeLimitMs = 5000;

    /// name: the guard's name; folder: the user's private runtime folder, where the lock file
    /// and the socket live.
    SingleInstance(const QString &name, const QString &folder,
        int handOverTimeLimitMs = defaultHandOverTimeLimitMs, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// The arguments a later start hands to the running instance (before acquire()).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    Outcome acquire();

    /// The socket's path (beside the lock file).
    const QString &socketPath() const { return m_socketPath; }
    /// The lock file's path.
    QString lockPath() const { return m_lockPath; }
    /// Whether the folder is a private folder of this user: a real folder (no link), owned by
    /// the user, with no rights for group or others.
    static bool isPrivateFolder(const QString &folder);
    /// The user the other end of a connected local socket runs as; none when unknown.
    static std::optional<uint> peerUser(const QLocalSocket &socket);

Q_SIGNALS:
    /// Another start asked this instance to come to the front.
    void activationRequested();
    /// Another start handed over its arguments (none are announced when it had none).
    void argumentsReceived(const QStringList &arguments);

private:
    enum class HandOverStep {
        /// The instance took the message in and said so.
        Answered,
        /// Nobody listens yet (the instance may be starting).
        NotListening,
        /// The connection was taken but no answer came: the instance hangs.
        Silent,
    };
    HandOverStep handOverOnce(const QDeadlineTimer &deadline) const;
    bool handOver() const;
    void listen();
    void readMessage(const QByteArray &message);

    QString m_folder;
    QString m_socketPath;
    QString m_lockPath;
    int m_handOverTimeLimitMs;
    QStringList m_arguments;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace kp::host
