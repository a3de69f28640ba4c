#pragma once

// The team data that the standing is loaded from. The full repository (members and profile
// names from the backend, invitations, join requests, role and right changes) belongs to the
// team's online operations; LocalTeamRepository answers from the ledger alone, which is what a
// computer without a backend, or with a guest business, has.

#include "core/result.h"
#include "database/database_handle.h"
#include "features/business/team_role.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;

class TeamRepository
{
public:
    virtual ~TeamRepository() = default;
    /// The signed-in user's standing in the business (without a session: the account-less
    /// user's, the owner of a business written under the guest id); none when the user is
    /// neither a member nor the owner.
    virtual QCoro::Task<std::optional<Yetkiler>> fetchOwnMembership(QString businessId) = 0;
    virtual QCoro::Task<Result<QList<TeamMember>>> fetchMembers(QString businessId) = 0;
    virtual QCoro::Task<Result<QList<TeamInvite>>> fetchOpenInvites(QString businessId) = 0;
    virtual QCoro::Task<Result<QList<JoinRequest>>> fetchJoinRequests(QString businessId) = 0;
    /// On a staff member's device: purchase prices and other users' incoming unit prices are
    /// wiped locally. Never fails.
    virtual QCoro::Task<void> wipeStaffCosts(QString businessId) = 0;
    virtual QCoro::Task<Result<TeamInvite>> createInvite(QString businessId, TeamRole role) = 0;
    virtual QCoro::Task<Result<>> revokeInvite(QString inviteId) = 0;
    virtual QCoro::Task<Result<>> updateRights(
        QString businessId, QString userId, std::optional<bool> urun, std::optional<bool> rapor)
        = 0;
    virtual QCoro::Task<Result<>> updateRole(QString businessId, QString userId, TeamRole role) = 0;
    virtual QCoro::Task<Result<>> removeMember(QString businessId, QString userId) = 0;

    /// The standing of the latest own-membership read (the dashboard reads it); none after a
    /// reset.
    std::optional<Yetkiler> lastMembership() const { return m_lastMembership; }
    void setLastMembership(std::optional<Yetkiler> membership) { m_lastMembership = membership; }

private:
    std::optional<Yetkiler> m_lastMembership;
};

/// The standing and the member list from the local tables; team changes need the backend and
/// fail as offline.
class LocalTeamRepository : public TeamRepository
{
public:
    LocalTeamRepository(db::DatabaseHandle ledger, std::function<BackendClient &()> backend);

    QCoro::Task<std::optional<Yetkiler>> fetchOwnMembership(QString businessId) override;
    QCoro::Task<Result<QList<TeamMember>>> fetchMembers(QString businessId) override;
    QCoro::Task<Result<QList<TeamInvite>>> fetchOpenInvites(QString businessId) override;
    QCoro::Task<Result<QList<JoinRequest>>> fetchJoinRequests(QString businessId) override;
    QCoro::Task<void> wipeStaffCosts(QString businessId) override;
    QCoro::Task<Result<TeamInvite>> createInvite(QString businessId, TeamRole role) override;
    QCoro::Task<Result<>> revokeInvite(QString inviteId) override;
    QCoro::Task<Result<>> updateRights(QString businessId, QString userId, std::optional<bool> urun,
        std::optional<bool> rapor) override;
    QCoro::Task<Result<>> updateRole(QString businessId, QString userId, TeamRole role) override;
    QCoro::Task<Result<>> removeMember(QString businessId, QString userId) override;

    /// The standing from a local membership row, else ownership of the local business row.
    static std::optional<Yetkiler> readLocalMembership(
        db::SqliteConnection &c, const QString &businessId, const QString &userId);

private:
    db::DatabaseHandle m_ledger;
    std::function<BackendClient &()> m_backend;
};

} // namespace kp
