/*
 * Holds the process-wide connectivity service and implements the one set by hand. instance()
 * prefers the installed service and otherwise builds the desktop one on first need.
 */
#include "core/connectivity.h"

#include "core/desktop_connectivity.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace kp {

namespace {
QPointer<Connectivity> &current()
{
    // The pointer does not own the service. It turns null when the installed object is destroyed,
    // and instance() then falls back to the desktop one.
    static QPointer<Connectivity> connectivity;
    return connectivity;
}
} // namespace

bool Connectivity::isOnline(const QStringList &kinds)
{
    // "none" outweighs other entries: a list of "wifi" and "none" is offline.
    return !kinds.isEmpty() && !kinds.contains(QStringLiteral("none"));
}

Connectivity &Connectivity::instance()
{
    if (Connectivity *c = current().data())
        return *c;
    static DesktopConnectivity desktop;
    return desktop;
}

void Connectivity::setInstance(Connectivity *connectivity)
{
    current() = connectivity;
}

ManualConnectivity::ManualConnectivity(QStringList kinds, QObject *parent)
    : Connectivity(parent)
    , m_kinds(std::move(kinds))
{ }

QCoro::Task<Result<QStringList>> ManualConnectivity::currentKinds()
{
    ++m_checks;
    if (m_answersLater) {
        // The object may be destroyed during the wait, so the guard is checked before any member
        // is read again.
        QPointer<ManualConnectivity> self(this);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return Failure(AppFailure(QStringLiteral("connectivity service gone")));
    }
    if (m_nextFailure) {
        AppException failure = *m_nextFailure;
        // Cleared before returning, so one failNextCheck() fails a single check.
        m_nextFailure.reset();
        co_return Failure(failure);
    }
    co_return Success(m_kinds);
}

void ManualConnectivity::setKinds(const QStringList &kinds)
{
    if (kinds == m_kinds)
        return;
    m_kinds = kinds;
    emit kindsChanged(kinds);
}

void ManualConnectivity::failNextCheck(const AppException &failure)
{
    m_nextFailure = failure;
}

} // namespace kp
