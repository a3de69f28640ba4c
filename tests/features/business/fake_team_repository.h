#pragma once

// A team repository whose answers a test sets, and whose own-membership read can be held until
// the test releases it (to overlap loads).

#include "features/business/fixed_team_repository.h"

#include <QObject>

#include <qcoro/qcorosignal.h>

namespace kp::test {

class HoldGate : public QObject
{
    Q_OBJECT
public:
    void release() { emit released(); }
Q_SIGNALS:
    void released();
};

/// The fixed answers, with an own-membership read that can be held, reads and wipes counted,
/// and member reads and team changes that can be made to fail.
class FakeTeamRepository : public FixedTeamRepository
{
public:
    QCoro::Task<std::optional<Yetkiler>> fetchOwnMembership(QString businessId) override
    {
        reads << businessId;
        if (holdReads) {
            auto waiting = qCoro(&gate, &HoldGate::released);
            co_await waiting;
        }
        co_return standings.value(businessId);
    }
    QCoro::Task<Result<QList<TeamMember>>> fetchMembers(QString businessId) override
    {
        if (failMembers)
            co_return Failure(RemoteFailure(QStringLiteral("Ekip listesi alınamadı")));
        co_return Success(members.value(businessId));
    }
    QCoro::Task<Result<QList<TeamInvite>>> fetchOpenInvites(QString) override
    {
        ++inviteReads;
        co_return Success(QList<TeamInvite> {
            TeamInvite { QStringLiteral("i1"), QStringLiteral("ABCD2345"), TeamRole::staff, {} } });
    }
    QCoro::Task<Result<QList<JoinRequest>>> fetchJoinRequests(QString) override
    {
        ++requestReads;
        co_return Success(joinRequests);
    }
    QCoro::Task<void> wipeStaffCosts(QString businessId) override
    {
        wipes << businessId;
        co_return;
    }
    QCoro::Task<Result<TeamInvite>> createInvite(QString, TeamRole role) override
    {
        co_return Success(
            TeamInvite { QStringLiteral("i2"), QStringLiteral("XYZW6789"), role, {} });
    }
    QCoro::Task<Result<>> updateRights(
        QString, QString, std::optional<bool>, std::optional<bool>) override
    {
        ++rightUpdates;
        if (failChanges)
            co_return Failure(RemoteFailure(QStringLiteral("Yetki değiştirilemedi")));
        co_return Success();
    }

    QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve) override
    {
        decisions << requestId + (approve ? QStringLiteral(":true") : QStringLiteral(":false"));
        co_return Success();
    }

    QList<JoinRequest> joinRequests { JoinRequest { QStringLiteral("r1"), QStringLiteral("Ayşe"),
        {}, false, QStringLiteral("123456"), TeamRole::staff, {} } };
    bool holdReads = false;
    bool failMembers = false;
    bool failChanges = false;
    HoldGate gate;
    QStringList reads, wipes, decisions;
    int inviteReads = 0, requestReads = 0, rightUpdates = 0;
};

} // namespace kp::test
