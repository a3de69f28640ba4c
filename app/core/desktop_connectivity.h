#pragma once

// The desktop's connectivity. When Qt finds a network-information backend on this machine
// (NetworkManager on Linux, the network list manager on Windows) its reachability decides:
// "disconnected" is offline, anything else is online with the transport as its kind; a shop
// whose backend sits on its own network stays online on a local-only link. Without such a
// backend the answer is always "ethernet": requests then fail on their own and the queue backs
// off, which is safer than a guess that holds every upload back.

#include "core/connectivity.h"

namespace kp {

class DesktopConnectivity : public Connectivity
{
    Q_OBJECT
public:
    explicit DesktopConnectivity(QObject *parent = nullptr);

    QCoro::Task<Result<QStringList>> currentKinds() override;
    /// Qt's network information answers (otherwise the stand-in answers "ethernet").
    bool hasSystemBackend() const { return m_systemBackend; }

private:
    QStringList kindsNow() const;
    bool m_systemBackend = false;
    QStringList m_lastKinds;
};

} // namespace kp
