/*
 * Turns the state of Qt's network information into a one-entry list of kinds and signals when that
 * list changes. The constructor records the starting list and subscribes to the backend; backend
 * signals and timer ticks then go through report(), which compares a fresh list with the record.
 * kindsNow() gathers the facts and kindsFor() decides from its arguments alone. currentKinds()
 * reads afresh but leaves the record untouched, so asking never emits a signal.
 */
#include "core/desktop_connectivity.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace kp {

namespace {

constexpr int kRecheckMs = 30'000;

QString mediumName(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInformation::TransportMedium::WiFi:
        return QStringLiteral("wifi");
    case QNetworkInformation::TransportMedium::Cellular:
        return QStringLiteral("mobile");
    case QNetworkInformation::TransportMedium::Bluetooth:
        return QStringLiteral("bluetooth");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

DesktopConnectivity::DesktopConnectivity(QObject *parent)
    : Connectivity(parent)
{
    m_recheck.setInterval(kRecheckMs);
    connect(&m_recheck, &QTimer::timeout, this, &DesktopConnectivity::report);
    m_systemBackend
        = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = m_systemBackend ? QNetworkInformation::instance() : nullptr;
    // Without a backend the answer is fixed, so there is nothing to subscribe to or recheck.
    if (!info) {
        m_systemBackend = false;
        m_lastKinds = kindsNow();
        return;
    }
    m_lastKinds = kindsNow();
    // When the app starts offline, the timer has to be started here: report() has not run yet, and
    // a link the backend stays silent about would go unnoticed.
    if (m_lastKinds == QStringList { QStringLiteral("none") })
        m_recheck.start();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &DesktopConnectivity::report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &DesktopConnectivity::report);
}

void DesktopConnectivity::report()
{
    const QStringList kinds = kindsNow();
    const bool offline = kinds == QStringList { QStringLiteral("none") };
    // Starting a running timer would restart its 30 s, so repeated backend signals could keep
    // pushing the recheck back.
    if (offline && !m_recheck.isActive())
        m_recheck.start();
    else if (!offline)
        m_recheck.stop();
    if (kinds == m_lastKinds)
        return;
    // Recorded before the signal goes out, so a listener that leads back into report() compares
    // against the new list.
    m_lastKinds = kinds;
    emit kindsChanged(kinds);
}

QCoro::Task<Result<QStringList>> DesktopConnectivity::currentKinds()
{
    co_return Success(kindsNow());
}

QStringList DesktopConnectivity::kindsFor(
    const std::optional<SystemState> &state, bool liveInterface)
{
    if (!state)
        return { QStringLiteral("ethernet") };
    // Disconnected with a live interface gives "other", which isOnline() counts as online; without
    // one it gives "none".
    if (state->disconnected)
        return { liveInterface ? QStringLiteral("other") : QStringLiteral("none") };
    return { state->medium };
}

bool DesktopConnectivity::hasLiveInterface()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack)
            || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry &entry : i.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // A link-local address is assigned without any network service answering, so it does
            // not show that the interface reaches beyond its own link.
            if (!ip.isNull() && !ip.isLoopback() && !ip.isLinkLocal())
                return true;
        }
    }
    return false;
}

QStringList DesktopConnectivity::kindsNow() const
{
    QNetworkInformation *info = m_systemBackend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return kindsFor(std::nullopt, false);
    const SystemState state { info->reachability()
            == QNetworkInformation::Reachability::Disconnected,
        mediumName(info->transportMedium()) };
    // The interfaces are looked at only when the backend says there is no network.
    return kindsFor(state, state.disconnected && hasLiveInterface());
}

} // namespace kp
