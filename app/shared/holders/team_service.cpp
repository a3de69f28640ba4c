/*
 * Maps stored role text to roles and label keys, and holds the user's standing in one business. A
 * load announces the loading state, awaits the source and then publishes the answer. Loads and
 * sign-outs share a generation counter, by which a resumed load sees whether it is still the
 * latest.
 */
#include "shared/holders/team_service.h"

#include <QPointer>

namespace kp {

TeamRole parseTeamRole(const QString &stored)
{
    if (stored == QLatin1String("owner"))
        return TeamRole::owner;
    if (stored == QLatin1String("admin"))
        return TeamRole::admin;
    return TeamRole::staff;
}

QString teamRoleLabelKey(TeamRole role)
{
    switch (role) {
    case TeamRole::owner:
        return QStringLiteral("Sahip");
    case TeamRole::admin:
        return QStringLiteral("Ortak");
    case TeamRole::staff:
        break;
    }
    return QStringLiteral("Personel");
}

TeamService::TeamService(QObject *parent)
    : QObject(parent)
    , m_source([](QString) -> QCoro::Task<std::optional<Yetkiler>> { co_return std::nullopt; })
{ }

QCoro::Task<void> TeamService::load(QString businessId)
{
    const quint64 generation = ++m_generation;
    if (businessId != m_businessId) {
        m_businessId = businessId;
        m_own = Yetkiler {};
        m_state = MembershipState::yuklenmedi;
    }
    // Reloading a business whose standing is known keeps biliniyor and the rights while the source
    // runs.
    if (m_state != MembershipState::biliniyor)
        m_state = MembershipState::yukleniyor;
    Q_EMIT standingChanged();

    QPointer<TeamService> self(this);
    std::optional<Yetkiler> own;
    std::exception_ptr error;
    try {
        own = co_await m_source(businessId);
    } catch (...) {
        error = std::current_exception();
    }
    // The holder may be gone after the await, so self is tested before the member is read; an
    // outdated load's error is dropped too.
    if (!self || generation != m_generation)
        co_return;
    m_own = own.value_or(Yetkiler {});
    m_state = own ? MembershipState::biliniyor : MembershipState::bilinmiyor;
    Q_EMIT standingChanged();
    if (error)
        std::rethrow_exception(error);
}

void TeamService::resetForSignOut()
{
    // Makes a load still awaiting its source discard the answer.
    ++m_generation;
    setStanding(MembershipState::yuklenmedi, Yetkiler {}, QString());
}

void TeamService::setStanding(MembershipState state, Yetkiler own, const QString &businessId)
{
    m_state = state;
    m_own = own;
    m_businessId = businessId;
    Q_EMIT standingChanged();
}

} // namespace kp
