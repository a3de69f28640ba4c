#pragma once

// The desktop's connectivity. When Qt finds a network-information backend on this machine
// (NetworkManager on Linux, the network list manager on Windows) its reachability decides:
// "disconnected" is offline, anything else is online with the transport as its kind; a shop
// whose backend sits on its own network stays online on a local-only link. Without such a
// backend the answer is always "ethernet": requests then fail on their own and the queue backs
// off, which is safer than a guess that holds every upload back.
//
// A backend that says "disconnected" while an interface of its own is up and has an address
// (NetworkManager running beside another network service that manages the links) is not
// believed: the answer is then "other". While the answer is "none" the interfaces are looked
// at again every 30 s, since such a link comes up without the backend telling.

#include "core/connectivity.h"

#include <QTimer>

#include <optional>

namespace kp {

class DesktopConnectivity : public Connectivity
{
    Q_OBJECT
public:
    explicit DesktopConnectivity(QObject *parent = nullptr);

    QCoro::Task<Result<QStringList>> currentKinds() override;
    /// Qt's network information answers (otherwise the stand-in answers "ethernet").
    bool hasSystemBackend() const { return m_systemBackend; }

    /// What the system backend says, as far as the kinds go.
    struct SystemState
    {
        bool disconnected = false;
        /// "ethernet", "wifi", "mobile", "bluetooth" or "other".
        QString medium;
    };
    /// The kinds for a backend's state (none without a backend) and whether an interface
    /// other than loopback is up with an address beyond its own link.
    static QStringList kindsFor(const std::optional<SystemState> &state, bool liveInterface);
    /// Whether such an interface exists on this machine now.
    static bool hasLiveInterface();

private:
    QStringList kindsNow() const;
    void report();

    bool m_systemBackend = false;
    QStringList m_lastKinds;
    QTimer m_recheck;
};

} // namespace kp
