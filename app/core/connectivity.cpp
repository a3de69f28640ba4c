#include "core/connectivity.h"

#include "core/desktop_connectivity.h"

#include <QPointer>

namespace kp {

namespace {
QPointer<Connectivity> &current()
{
    static QPointer<Connectivity> connectivity;
    return connectivity;
}
} // namespace

bool Connectivity::isOnline(const QStringList &kinds)
{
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
    if (m_nextFailure) {
        AppException failure = *m_nextFailure;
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
