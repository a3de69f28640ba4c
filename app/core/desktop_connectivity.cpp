#include "core/desktop_connectivity.h"

#include <QNetworkInformation>

namespace kp {

DesktopConnectivity::DesktopConnectivity(QObject *parent)
    : Connectivity(parent)
{
    m_systemBackend
        = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = m_systemBackend ? QNetworkInformation::instance() : nullptr;
    if (!info) {
        m_systemBackend = false;
        m_lastKinds = kindsNow();
        return;
    }
    m_lastKinds = kindsNow();
    auto report = [this] {
        const QStringList kinds = kindsNow();
        if (kinds == m_lastKinds)
            return;
        m_lastKinds = kinds;
        emit kindsChanged(kinds);
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, report);
}

QCoro::Task<Result<QStringList>> DesktopConnectivity::currentKinds()
{
    co_return Success(kindsNow());
}

QStringList DesktopConnectivity::kindsNow() const
{
    QNetworkInformation *info = m_systemBackend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return { QStringLiteral("ethernet") };
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return { QStringLiteral("none") };
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return { QStringLiteral("ethernet") };
    case QNetworkInformation::TransportMedium::WiFi:
        return { QStringLiteral("wifi") };
    case QNetworkInformation::TransportMedium::Cellular:
        return { QStringLiteral("mobile") };
    case QNetworkInformation::TransportMedium::Bluetooth:
        return { QStringLiteral("bluetooth") };
    default:
        return { QStringLiteral("other") };
    }
}

} // namespace kp
