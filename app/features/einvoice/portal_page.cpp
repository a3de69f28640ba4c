#include "features/einvoice/portal_page.h"

#include "core/translation_service.h"

#include <QPointer>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

namespace kp {

namespace {

constexpr int kDefaultTimeoutMs = 30000;

} // namespace

PortalPage::PortalPage(QObject *parent)
    : QObject(parent)
    , m_channel(new PortalChannel(this))
    , m_portal(portalAddress(true))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_calls.isPending())
            endPending(m_calls.timeOut());
    });
    connect(m_channel, &PortalChannel::messagePosted, this, &PortalPage::accept);
}

PortalPage::~PortalPage()
{
    // A command still waiting ends here, so its caller resumes (and sees its screen gone)
    // instead of waiting for ever.
    if (m_calls.isPending())
        endPending(m_calls.timeOut());
}

void PortalPage::setPortal(const QUrl &portal)
{
    if (portal == m_portal)
        return;
    m_portal = portal;
    Q_EMIT portalChanged();
}

void PortalPage::setAddress(const QUrl &address)
{
    if (address == m_address)
        return;
    m_address = address;
    Q_EMIT addressChanged();
}

void PortalPage::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (!open && m_calls.isPending()) {
        m_calls.timeOut(); // the call ends unanswered; its outcome on the portal is unknown
        endPending(portalErrorReply(translate(QStringLiteral("GİB sayfası açık değil"))));
    }
    Q_EMIT openChanged();
}

void PortalPage::setTimeoutMs(int ms)
{
    if (ms <= 0 || ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    Q_EMIT timeoutMsChanged();
}

bool PortalPage::allowsNavigation(const QUrl &address)
{
    if (isOnPortalOrigin(address, m_portal))
        return true;
    Q_EMIT navigationRefused(address);
    return false;
}

void PortalPage::pageLoaded(const QUrl &address, bool succeeded)
{
    setAddress(address);
    // The portal's signed-in pages carry the session token in their address; the command
    // script remembers it, so later pages of the same session need not show it again.
    if (m_ready || !succeeded || !isOnPortalOrigin(address, m_portal))
        return;
    if (!QUrlQuery(address).queryItemValue(QStringLiteral("token")).isEmpty()) {
        m_ready = true;
        Q_EMIT readyChanged();
    }
}

QString PortalPage::channelSetupScript() const
{
    // Messages posted before the channel has connected are kept and handed over once it has.
    return QStringLiteral(R"JS((function () {
  var waiting = [];
  window.%1 = { postMessage: function (message) { waiting.push(String(message)); } };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var target = channel.objects.%1;
    window.%1 = { postMessage: function (message) { target.postMessage(String(message)); } };
    waiting.forEach(function (message) { target.postMessage(message); });
    waiting = [];
  });
})();)JS")
        .arg(QString::fromLatin1(kPortalChannelName));
}

QCoro::Task<QJsonObject> PortalPage::runPortalCommand(
    QString command, QString pageName, db::OrderedJsonObject arguments)
{
    if (!m_open)
        co_return portalErrorReply(translate(QStringLiteral("GİB sayfası açık değil")));
    if (!isOnPortalOrigin(m_address, m_portal))
        co_return portalErrorReply(
            translate(QStringLiteral("Sayfa GİB portalında değil; komut gönderilmedi")));
    if (m_calls.isPending())
        endPending(m_calls.timeOut());

    const QString callId = m_calls.begin();
    const quint64 serial = ++m_callSerial;
    const auto waiter = std::make_shared<PortalCallWaiter>();
    m_waiter = waiter;
    QPointer<PortalPage> self(this);
    m_timer.start();
    Q_EMIT scriptRequested(portalCommandScript(command, callId, pageName, arguments));
    for (;;) {
        if (!self)
            co_return portalErrorReply(translate(QStringLiteral("GİB sayfası açık değil")));
        if (m_callSerial != serial) // replaced by a newer command
            co_return portalErrorReply(translate(QStringLiteral("GİB yanıt vermedi")));
        if (!m_calls.isPending())
            break;
        co_await qCoro(waiter.get(), &PortalCallWaiter::ended);
    }
    QJsonObject reply = m_reply;
    co_return reply;
}

void PortalPage::accept(const QString &message)
{
    if (const auto reply = m_calls.accept(message))
        endPending(*reply);
}

void PortalPage::endPending(const QJsonObject &reply)
{
    m_timer.stop();
    m_reply = reply;
    if (const auto waiter = m_waiter.lock())
        Q_EMIT waiter->ended();
}

} // namespace kp
