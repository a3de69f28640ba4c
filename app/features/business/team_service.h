#pragma once

// The signed-in user's standing in the current business, which every permission gate reads,
// and the team data the team screen shows. Until the standing is known the user counts as
// staff without rights. Overlapping loads are settled by a generation counter: only the newest
// load writes state, so a slow answer for the previous business never shows under the new one.

#include "core/change_signals.h"
#include "core/result.h"
#include "core/state_holders.h"
#include "features/business/team_role.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AnalyticsService;
class BackendClient;
class TeamRepository;

class TeamService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(TeamService)
    /// The standing's role key ("owner", "admin", "staff"); staff until known.
    Q_PROPERTY(QString role READ roleKey NOTIFY roleChanged)
    /// The role's label in the current language; changes with the role.
    Q_PROPERTY(QString roleLabel READ currentRoleLabel NOTIFY roleChanged)
    /// The standing is confirmed.
    Q_PROPERTY(bool isMembershipKnown READ isMembershipKnown NOTIFY isMembershipKnownChanged)
    /// The standing is not loaded yet or its first load runs; gates show their waiting page.
    Q_PROPERTY(bool isMembershipLoading READ isMembershipLoading NOTIFY isMembershipLoadingChanged)
    /// Owner or admin.
    Q_PROPERTY(bool isOwnerOrAdmin READ isOwnerOrAdmin NOTIFY isOwnerOrAdminChanged)
    /// May add and edit products, prices and stock entries.
    Q_PROPERTY(bool canManageProducts READ canManageProducts NOTIFY canManageProductsChanged)
    /// The business has more members than the user.
    Q_PROPERTY(bool hasTeam READ hasTeam NOTIFY hasTeamChanged)
    /// A load runs.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The message of the last failed member or join-request read; empty when none.
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    /// The member filter that means "every member's rows" (managers only).
    static inline const QString allMembers = QStringLiteral("__all__");
    /// The member filter that means "my own rows".
    static inline const QString mine = QStringLiteral("__mine__");

    TeamService(std::shared_ptr<TeamRepository> repository,
        std::function<BackendClient &()> backend, QObject *parent = nullptr);
    ~TeamService() override;
    /// A local repository over the opened ledger and the process-wide backend client.
    static std::unique_ptr<TeamService> createDefault(QObject *parent = nullptr);

    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }
    /// The one team data access object (the membership check and joining use it too).
    std::shared_ptr<TeamRepository> repository() const { return m_repository; }

    /// The loaded standing when known, else staff without rights.
    Yetkiler membership() const;
    TeamRole role() const { return membership().role; }
    QString roleKey() const { return teamRoleKey(role()); }
    QString currentRoleLabel() const { return roleLabel(role()); }
    RolDurumu state() const { return m_state; }
    bool isMembershipKnown() const { return m_state == RolDurumu::biliniyor; }
    bool isMembershipLoading() const;
    bool isOwnerOrAdmin() const { return membership().isOwnerOrAdmin(); }
    bool canManageProducts() const { return membership().canEditProducts(); }
    bool hasTeam() const { return m_members.size() > 1; }
    bool isLoading() const { return m_isLoading; }
    QString lastError() const { return m_lastError.value_or(QString()); }
    std::optional<QString> businessId() const { return m_businessId; }
    const QList<TeamMember> &members() const { return m_members; }
    const QList<TeamInvite> &invites() const { return m_invites; }
    const QList<JoinRequest> &joinRequests() const { return m_joinRequests; }

    /// The loaded member's name (memberDisplayName), oneself when userId equals selfId; none
    /// for an empty or unknown id.
    std::optional<QString> memberDisplayName(const QString &userId, const QString &selfId) const;

    /// The member filter of the staff-aware lists. Managers: "__all__" gives no filter (none),
    /// "__mine__" their own id, any other value that member's id. Everybody else always gets
    /// their own id, whatever was asked, so staff never see other members' rows; without a
    /// session an empty id, which matches nobody.
    std::optional<QString> effectiveMemberFilter(const QString &filter) const;

    /// Loads the standing and the team of the business.
    QCoro::Task<void> load(QString businessId);
    /// Forgets the business and the standing (membership gone).
    void reset();
    /// The account-less user owns the guest business; no backend is asked.
    void setGuestOwner(const QString &businessId);
    /// The home shell's name for setGuestOwner: an account-less business is owned by the user
    /// on this computer. Nothing changes when the business is already held with a known
    /// standing; otherwise the standing becomes owner, the team lists empty and listeners hear.
    void useGuestOwner(const QString &businessId) { setGuestOwner(businessId); }

    /// The signed-in user's id; empty without a session.
    QString selfId() const;
    /// Why the signed-in user may not make a change of the team, or none when allowed. The
    /// screen hides what the user may not do; this is the device's own check of every call,
    /// so a stale screen or another caller cannot change the team past the rules (the backend
    /// refuses the same changes too).
    std::optional<QString> inviteRefusal(TeamRole role) const;
    std::optional<QString> memberChangeRefusal(const QString &userId) const;

    /// Change operations: none on success, the failure's message otherwise.
    QCoro::Task<std::optional<QString>> createInvite(TeamRole role);
    QCoro::Task<std::optional<QString>> revokeInvite(QString inviteId);
    QCoro::Task<std::optional<QString>> setRights(
        QString userId, std::optional<bool> urun, std::optional<bool> rapor);
    QCoro::Task<std::optional<QString>> removeMember(QString userId);
    QCoro::Task<std::optional<QString>> changeRole(QString userId, TeamRole role);
    /// The owner's decision on a join request (owner only); the team is reloaded afterwards
    /// whatever the answer, so a request decided elsewhere leaves the list too.
    QCoro::Task<std::optional<QString>> decideJoinRequest(QString requestId, bool approve);

    /// A membership row of the business changed on the backend (a live change): the held
    /// business's standing and team are loaded again, so a rights change reaches a staff
    /// member's screens while the app runs and an owner sees a new member at once.
    void onMembershipChanged(const QString &businessId);
    /// A join request of the business was made or decided on the backend (a live change): an
    /// owner's team is loaded again, so the request reaches the home's prompt as it arrives.
    void onJoinRequestChanged(const QString &businessId);

Q_SIGNALS:
    void roleChanged();
    void isMembershipKnownChanged();
    void isMembershipLoadingChanged();
    void isOwnerOrAdminChanged();
    void canManageProductsChanged();
    void hasTeamChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    /// The members, the open invites or the join requests changed.
    void teamChanged();

private:
    AnalyticsService &analytics() const;
    QCoro::Task<std::optional<QString>> reloadAfter(Result<> result);
    /// Publishes the changed properties and that the team lists changed.
    void publishTeam();

    std::shared_ptr<TeamRepository> m_repository;
    std::function<BackendClient &()> m_backend;
    AnalyticsService *m_analytics = nullptr;
    std::optional<QString> m_businessId;
    quint64 m_generation = 0;
    QList<TeamMember> m_members;
    QList<TeamInvite> m_invites;
    QList<JoinRequest> m_joinRequests;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    RolDurumu m_state = RolDurumu::yuklenmedi;
    Yetkiler m_ownMembership;
    ChangeSignals m_signals { this };
};

} // namespace kp
