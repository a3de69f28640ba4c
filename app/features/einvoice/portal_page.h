#pragma once

// The tax portal page of the e-Arşiv screen: the one place commands reach the portal. The web
// view (PortalPageView.qml) shows the portal in an off-the-record profile, tells this object
// where the page is and when it has loaded, runs the scripts it asks for in the view's own script
// world, and hands the channel's messages back; this object decides whether a command may run,
// builds its script, matches the answer to the call and ends a call that gets no answer.

#include "database/rows/ordered_json.h"
#include "features/einvoice/portal_bridge.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include <qcoro/qcorotask.h>

namespace kp {

/// The object the page's script world sees as `KalvorenGib`: it carries messages and nothing
/// else, so a script that reaches the channel can call no other method of the program.
class PortalChannel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;
    Q_INVOKABLE void postMessage(const QString &message) { Q_EMIT messagePosted(message); }

Q_SIGNALS:
    void messagePosted(const QString &message);
};

/// What a waiting command listens to. It is shared with the waiting command, so the command
/// still hears the end of its call when the page itself is deleted meanwhile.
class PortalCallWaiter : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void ended();
};

class PortalPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The portal's address; commands run only while the page is on its origin.
    Q_PROPERTY(QUrl portal READ portal WRITE setPortal NOTIFY portalChanged)
    /// Where the page is now, as the view reports it.
    Q_PROPERTY(QUrl address READ address WRITE setAddress NOTIFY addressChanged)
    /// A view shows the portal; without one every command fails at once.
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    /// The signed-in page has loaded: a portal page whose address carried the session token.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    /// The object the view registers on its web channel as `KalvorenGib`.
    Q_PROPERTY(QObject *channel READ channel CONSTANT)
    /// How long a command waits for its answer.
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY timeoutMsChanged)

public:
    explicit PortalPage(QObject *parent = nullptr);
    ~PortalPage() override;

    QUrl portal() const { return m_portal; }
    void setPortal(const QUrl &portal);
    QUrl address() const { return m_address; }
    void setAddress(const QUrl &address);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool isReady() const { return m_ready; }
    QObject *channel() const { return m_channel; }
    int timeoutMs() const { return m_timer.interval(); }
    void setTimeoutMs(int ms);

    /// Whether the view may go to the address: only pages of the portal's own origin. A refused
    /// address is announced by navigationRefused.
    Q_INVOKABLE bool allowsNavigation(const QUrl &address);
    /// The view finished loading a page at the address (successfully or not).
    Q_INVOKABLE void pageLoaded(const QUrl &address, bool succeeded);
    /// The scripts the view injects into its own script world at document creation, after Qt's
    /// qwebchannel.js: they make `KalvorenGib` and keep its messages until the channel is up.
    Q_INVOKABLE QString channelSetupScript() const;

    /// Runs one portal command in the page and gives the reply map; every failure (no page, a
    /// page off the portal, no answer in time, an unreadable answer) comes back as a map with
    /// `error`. A new command replaces a pending one, whose late answer is then ignored.
    QCoro::Task<QJsonObject> runPortalCommand(
        QString command, QString pageName, db::OrderedJsonObject arguments);
    /// Whether the last command's reply is the portal's own answer (see PortalCallTracker).
    bool lastAnswerFromPortal() const { return m_calls.lastAnswerFromPortal(); }

Q_SIGNALS:
    void portalChanged();
    void addressChanged();
    void openChanged();
    void readyChanged();
    void timeoutMsChanged();
    /// The view runs the script in its application script world.
    void scriptRequested(const QString &script);
    /// The view was kept from leaving the portal for the address.
    void navigationRefused(const QUrl &address);

private:
    void accept(const QString &message);
    void endPending(const QJsonObject &reply);

    PortalChannel *m_channel;
    PortalCallTracker m_calls;
    QTimer m_timer;
    QUrl m_portal;
    QUrl m_address;
    bool m_open = false;
    bool m_ready = false;
    QJsonObject m_reply;
    std::weak_ptr<PortalCallWaiter> m_waiter;
    quint64 m_callSerial = 0;
};

} // namespace kp
