#pragma once

// A team repository with fixed answers: the standing per business and the member lists; the
// rest answers empty or succeeds. No meta-object, so any test folder may use it.

#include "features/business/team_repository.h"

#include <QHash>

namespace kp::test {

class FixedTeamRepository : public TeamRepository
{
public:
    QCoro::Task<std::optional<Yetkiler>> fetchOwnMembership(QString businessId) override
    {
        co_return standings.value(businessId);
    }
    QCoro::Task<Result<QList<TeamMember>>> fetchMembers(QString businessId) override
    {
        co_return Success(members.value(businessId));
    }
    QCoro::Task<Result<QList<TeamInvite>>> fetchOpenInvites(QString) override
    {
        co_return Success(QList<TeamInvite>());
    }
    QCoro::Task<Result<QList<JoinRequest>>> fetchJoinRequests(QString) override
    {
        co_return Success(QList<JoinRequest>());
    }
    QCoro::Task<void> wipeStaffCosts(QString) override { co_return; }
    QCoro::Task<Result<TeamInvite>> createInvite(QString, TeamRole role) override
    {
        co_return Success(TeamInvite { QStringLiteral("i"), QStringLiteral("ABCD2345"), role, {} });
    }
    QCoro::Task<Result<>> revokeInvite(QString) override { co_return Success(); }
    QCoro::Task<Result<>> updateRights(
        QString, QString, std::optional<bool>, std::optional<bool>) override
    {
        co_return Success();
    }
    QCoro::Task<Result<>> updateRole(QString, QString, TeamRole) override { co_return Success(); }
    QCoro::Task<Result<>> removeMember(QString, QString) override { co_return Success(); }

    QHash<QString, std::optional<Yetkiler>> standings;
    QHash<QString, QList<TeamMember>> members;
};

} // namespace kp::test
