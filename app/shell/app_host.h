#pragma once

// The host: what the window shows until the app is up. It runs the start-up sequence and
// shows the loading view, the error view with its retry, or the database error view with its
// own retry; once the sequence succeeded the root view takes over for good.
//   AppRoot.qml:  Component.onCompleted: AppHost.start()

#include "core/change_signals.h"
#include "shell/app_bootstrap.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

namespace kp {

class AppHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Loading, Ready (the root view is shown), Error or DatabaseError.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// The error view's message: the text form of the error that stopped the sequence.
    Q_PROPERTY(QString bootstrapErrorMessage READ bootstrapErrorMessage NOTIFY
            bootstrapErrorMessageChanged)
    /// Why the local database did not open (a DefterHatasi member name), for its error view.
    Q_PROPERTY(QString databaseErrorKind READ databaseErrorKind NOTIFY databaseErrorKindChanged)
    /// The ledger folder, or else the ledger file, the program may not write when that is why
    /// the database did not open (empty otherwise): the error view names it.
    Q_PROPERTY(QString databaseUnwritableFolder READ databaseUnwritableFolder NOTIFY
            databaseErrorKindChanged)
    Q_PROPERTY(
        QString databaseUnwritableFile READ databaseUnwritableFile NOTIFY databaseErrorKindChanged)
    /// The native splash has been removed.
    Q_PROPERTY(bool splashRemoved READ splashRemoved NOTIFY splashRemovedChanged)

public:
    enum class State { Loading, Ready, Error, DatabaseError };
    Q_ENUM(State)

    explicit AppHost(BootstrapServices services, QObject *parent = nullptr);
    ~AppHost() override;
    /// The app's host, with the app's own services.
    static AppHost &instance();
    static AppHost *create(QQmlEngine *, QJSEngine *engine);

    State state() const;
    QString bootstrapErrorMessage() const { return m_errorMessage.value_or(QString()); }
    QString databaseErrorKind() const { return m_databaseErrorKind.value_or(QString()); }
    QString databaseUnwritableFolder() const { return m_databaseUnwritable.first; }
    QString databaseUnwritableFile() const { return m_databaseUnwritable.second; }
    bool splashRemoved() const { return m_splashRemoved; }

    /// Runs the start-up sequence once, without waiting for it.
    Q_INVOKABLE void start();
    /// The error view's retry: back to loading, then the whole sequence again.
    Q_INVOKABLE void retryBootstrap();
    /// The database error view's retry: back to loading, then the whole sequence again.
    Q_INVOKABLE void retryDatabase();
    /// The start-up runs again from its beginning at the next start(): for a process that
    /// shows the program again over another ledger (a window walk after another); the error
    /// and ready states of the run before are dropped.
    void startAgain();
    /// The host view went away: later outcomes change nothing.
    Q_INVOKABLE void setShown(bool shown) { m_shown = shown; }

    /// App links the program was started with (its command-line arguments): a password-recovery
    /// link opens its recovery session once the app is up; other arguments are left alone.
    Q_INVOKABLE void openLinks(const QStringList &arguments);

    /// The start-up sequence; never raises. Tests await it.
    QCoro::Task<void> runBootstrap();

Q_SIGNALS:
    void stateChanged();
    void bootstrapErrorMessageChanged();
    void databaseErrorKindChanged();
    void splashRemovedChanged();

private:
    QCoro::Task<void> runSteps();
    void removeNativeSplashOnce();
    void fail(std::exception_ptr error);
    void openPendingLink();
    /// The database that opened failed after all: the database error view, as after a failed
    /// opening.
    void databaseFailedAfterOpening();
    /// Shows a notice of the database once the home is up.
    void tellDatabaseNotice(const QString &notice);
    /// How long a notice of the database stays: long enough to read a path.
    static constexpr int kDatabaseNoticeMs = 20000;
    /// The database error view's kind and unwritable place, from the gate's last failure.
    void takeDatabaseFailure();

    BootstrapServices m_services;
    bool m_started = false;
    bool m_shown = true;
    bool m_ready = false;
    bool m_splashRemoved = false;
    bool m_actionQueueStarted = false;
    /// The opened database failed while the sequence still ran.
    bool m_databaseFailedLate = false;
    QStringList m_pendingNotices;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_databaseErrorKind;
    std::pair<QString, QString> m_databaseUnwritable;
    std::optional<QUrl> m_pendingLink;
    ChangeSignals m_signals { this };
};

} // namespace kp
