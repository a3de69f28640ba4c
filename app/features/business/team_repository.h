#pragma once

// The one place that reads and writes team data: the signed-in user's own membership, the
// member list with profile names, invitation codes, join requests and the owner's decision,
// role and right changes, removal of members, and the local clean-up of cost data on a staff
// member's device. Team changes are online operations on the backend; only the own membership
// and the member list fall back to the local tables when the backend cannot be read.
//
//     auto repository = std::make_shared<BackendTeamRepository>(db::DatabaseHandle(), backend);
//     Result<TeamInvite> invite = co_await repository->createInvite(businessId, TeamRole::staff);

#include "core/result.h"
#include "database/database_handle.h"
#include "features/business/team_role.h"

#include <QJsonObject>
#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;

/// The 31 characters an invitation code is drawn from: no I, L, O, 0 or 1, which are easily
/// misread when a code is read out over the phone.
inline constexpr char kInviteCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr int kInviteCodeLength = 8;

/// The refusal of a team change by someone who is not the owner or a partner.
inline const QString kTeamManagersOnly = QStringLiteral(
    "Bu işlem için yetkiniz yok. Ekibi yalnız işletme sahibi ve ortaklar yönetebilir.");

/// Draws a number in [0, bound) uniformly; the production source is the system's
/// cryptographic generator.
using InviteRandomSource = std::function<quint32(quint32 bound)>;
/// Uniform draws from QRandomGenerator::system() (the operating system's CSPRNG).
InviteRandomSource systemInviteRandom();
/// A new code: 8 characters, each drawn independently and uniformly from the alphabet.
QString drawInviteCode(const InviteRandomSource &random);
/// Whether text has the length and alphabet of an invitation code.
bool isInviteCode(const QString &text);

/// A time the backend wrote (ISO-8601, with or without fractions), in UTC; none when missing
/// or unreadable.
std::optional<QDateTime> parseServerTime(const QJsonValue &value);

/// The failure of an online team operation: an unreachable backend is an OfflineFailure with
/// "İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.", anything else a RemoteFailure
/// with the translated message and the error as cause. Logs the error.
AppException teamNetworkFailure(const QString &messageKey, const AppException &error);
/// A rule of the team refused the operation (before or at the backend); message only.
AppFailure teamRefusal(const QString &messageKey);
/// The message of a refusal answered by the join or decision procedure, by its "hata" code.
QString joinTeamErrorMessage(const QJsonObject &answer);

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
    /// The owner's decision on a join request: success only when the backend answers "ok".
    virtual QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve);
    /// Forgets lastMembership and deletes the local membership rows of the user in the
    /// business (the membership is gone on the backend).
    virtual QCoro::Task<void> deleteLocalMembership(QString businessId, QString userId);

    /// The standing of the latest own-membership read (the dashboard reads it); none after a
    /// reset.
    std::optional<Yetkiler> lastMembership() const { return m_lastMembership; }
    void setLastMembership(std::optional<Yetkiler> membership) { m_lastMembership = membership; }

private:
    std::optional<Yetkiler> m_lastMembership;
};

/// The standing and the member list from the local tables; team changes need the backend and
/// fail as offline. What a computer without a backend, or a guest business, has.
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
    QCoro::Task<void> deleteLocalMembership(QString businessId, QString userId) override;

    /// The standing from a local membership row, else ownership of the local business row.
    static std::optional<Yetkiler> readLocalMembership(
        db::SqliteConnection &c, const QString &businessId, const QString &userId);
    /// Every local membership row of the business, owner first; empty when unreadable.
    QCoro::Task<QList<TeamMember>> readLocalMembers(QString businessId);
    /// The local business row belongs to the user and still waits for its upload.
    QCoro::Task<bool> ownsUnsentBusiness(QString businessId, QString userId);

protected:
    /// The local standing of the user (logged and none when unreadable).
    QCoro::Task<std::optional<Yetkiler>> readLocalStanding(QString businessId, QString userId);
    BackendClient &backend() const { return m_backend(); }

    db::DatabaseHandle m_ledger;
    std::function<BackendClient &()> m_backend;
};

/// The team on the backend (REST tables and the team procedures), falling back to the local
/// tables for the own membership and the member list when the backend cannot be read.
class BackendTeamRepository : public LocalTeamRepository
{
public:
    BackendTeamRepository(db::DatabaseHandle ledger, std::function<BackendClient &()> backend,
        InviteRandomSource random = systemInviteRandom());

    QCoro::Task<std::optional<Yetkiler>> fetchOwnMembership(QString businessId) override;
    QCoro::Task<Result<QList<TeamMember>>> fetchMembers(QString businessId) override;
    QCoro::Task<Result<QList<TeamInvite>>> fetchOpenInvites(QString businessId) override;
    QCoro::Task<Result<QList<JoinRequest>>> fetchJoinRequests(QString businessId) override;
    QCoro::Task<Result<TeamInvite>> createInvite(QString businessId, TeamRole role) override;
    QCoro::Task<Result<>> revokeInvite(QString inviteId) override;
    QCoro::Task<Result<>> updateRights(QString businessId, QString userId, std::optional<bool> urun,
        std::optional<bool> rapor) override;
    QCoro::Task<Result<>> updateRole(QString businessId, QString userId, TeamRole role) override;
    QCoro::Task<Result<>> removeMember(QString businessId, QString userId) override;
    QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve) override;

    /// The clock of the open-invite filter and of revocations; the system clock by default.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    InviteRandomSource m_random;
    std::function<QDateTime()> m_now;
};

} // namespace kp
