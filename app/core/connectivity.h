#pragma once

// Whether this computer can reach the network, as a list of connection kinds ("wifi",
// "ethernet", "mobile", "vpn", "other", "none"). The sync engine sends nothing while offline
// and wakes up when a connection comes back; everything else lets requests fail on their own.

#include "core/result.h"

#include <QObject>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class Connectivity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The connection kinds of this moment; the check itself may fail.
    virtual QCoro::Task<Result<QStringList>> currentKinds() = 0;

    /// A list holding "none", or an empty list, means offline.
    static bool isOnline(const QStringList &kinds);

    /// The process-wide service; the desktop one until another is installed.
    static Connectivity &instance();
    /// Installs another service (tests, the account-less desktop); none restores the desktop one.
    static void setInstance(Connectivity *connectivity);

Q_SIGNALS:
    /// The list of connection kinds changed.
    void kindsChanged(const QStringList &kinds);
};

/// Connectivity set by hand: tests, and a desktop with nothing to reach.
class ManualConnectivity : public Connectivity
{
    Q_OBJECT
public:
    explicit ManualConnectivity(
        QStringList kinds = { QStringLiteral("ethernet") }, QObject *parent = nullptr);

    QCoro::Task<Result<QStringList>> currentKinds() override;
    /// Sets the kinds; reports kindsChanged when they differ from the last ones.
    void setKinds(const QStringList &kinds);
    /// The next currentKinds() call fails with this failure.
    void failNextCheck(const AppException &failure);
    /// Answers each check on a later turn of the event loop, as a system service does (tests
    /// of callers that must hold their state across the wait).
    void setAnswersLater(bool later) { m_answersLater = later; }
    /// How many times currentKinds() was asked.
    int checks() const { return m_checks; }

private:
    QStringList m_kinds;
    std::optional<AppException> m_nextFailure;
    int m_checks = 0;
    bool m_answersLater = false;
};

} // namespace kp
