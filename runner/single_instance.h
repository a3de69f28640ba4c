#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace kp::host {

/// Keeps the program to one running instance per user. The first instance holds a lock file
/// and listens on a local socket; a later start finds the socket, asks the first instance to
/// come to the front and exits. A start that finds the lock held but nobody listening yet (the
/// first instance is still starting) exits as well. A later start hands its arguments (an app
/// link it was started with) to the first instance, which announces them.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Primary, AnotherIsRunning, GuardUnavailable };

    /// name: the guard's name; folder: where the lock file lives (the user's runtime folder).
    SingleInstance(const QString &name, const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// The arguments a later start hands to the running instance (before acquire()).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    Outcome acquire();

Q_SIGNALS:
    /// Another start asked this instance to come to the front.
    void activationRequested();
    /// Another start handed over its arguments (none are announced when it had none).
    void argumentsReceived(const QStringList &arguments);

private:
    bool notifyRunningInstance() const;

    void readMessage(const QByteArray &message);

    QString m_serverName;
    QStringList m_arguments;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace kp::host
