#pragma once

// The user's standing in the current business's team, as the permission gates read it. This
// is the stand-in of the team feature's holder: the standing comes from a replaceable source
// (until the team feature lands: owner of an own or the account-less business, otherwise
// unknown). Until the standing is known the user counts as staff without rights, so nothing
// is shown on the strength of a standing that has not been confirmed.

#include "shared/holders/state_holders.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

/// A member's role in a business; team lists sort in this order.
enum class TeamRole { owner, admin, staff };

/// The membership record the gates test.
struct Yetkiler
{
    TeamRole role = TeamRole::staff;
    bool urun_yetkisi = false; // products and cost prices
    bool rapor_yetkisi = false; // reports
    bool operator==(const Yetkiler &) const = default;
};

/// "owner" and "admin" read as such; any other text, or none, is staff.
TeamRole parseTeamRole(const QString &stored);
/// The role's label key: "Sahip", "Ortak", "Personel".
QString teamRoleLabelKey(TeamRole role);

class TeamService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(TeamService)
    /// Whether the standing is loaded: yuklenmedi, yukleniyor, biliniyor or bilinmiyor.
    Q_PROPERTY(MembershipState membershipState READ membershipState NOTIFY standingChanged)
    /// The business the standing belongs to; empty before the first load.
    Q_PROPERTY(QString businessId READ businessId NOTIFY standingChanged)

public:
    enum class MembershipState { yuklenmedi, yukleniyor, biliniyor, bilinmiyor };
    Q_ENUM(MembershipState)

    /// Gives the user's own membership in a business; none when the user has none.
    using StandingSource = std::function<QCoro::Task<std::optional<Yetkiler>>(QString businessId)>;

    /// Not default-constructible, so QML takes the registry's holder through create().
    explicit TeamService(QObject *parent);

    MembershipState membershipState() const { return m_state; }
    QString businessId() const { return m_businessId; }
    /// The membership record; meaningful when the state is biliniyor.
    const Yetkiler &own() const { return m_own; }

    /// Loads the standing in a business. A newer load drops the results of older ones; a
    /// change of business first resets the standing to staff without rights. An error of the
    /// source leaves the state bilinmiyor and is raised to the caller.
    QCoro::Task<void> load(QString businessId);
    /// After a sign-out: no business, staff without rights, state yuklenmedi; notifies.
    void resetForSignOut();

    void setStandingSource(StandingSource source) { m_source = std::move(source); }
    /// Sets the standing directly (tests, the team feature); notifies.
    void setStanding(MembershipState state, Yetkiler own, const QString &businessId = {});

Q_SIGNALS:
    void standingChanged();

private:
    StandingSource m_source;
    quint64 m_generation = 0;
    QString m_businessId;
    MembershipState m_state = MembershipState::yuklenmedi;
    Yetkiler m_own;
};

} // namespace kp
