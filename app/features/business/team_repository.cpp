#include "features/business/team_repository.h"

#include "backend/backend_client.h"
#include "backend/session_user.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <algorithm>

namespace kp {

namespace {

OfflineFailure onlineOnly()
{
    return OfflineFailure(
        translate(QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.")));
}

} // namespace

LocalTeamRepository::LocalTeamRepository(
    db::DatabaseHandle ledger, std::function<BackendClient &()> backend)
    : m_ledger(std::move(ledger))
    , m_backend(std::move(backend))
{ }

std::optional<Yetkiler> LocalTeamRepository::readLocalMembership(
    db::SqliteConnection &c, const QString &businessId, const QString &userId)
{
    const QVector<db::Row> member
        = c.query(QStringLiteral("SELECT role, urun_yetkisi, rapor_yetkisi FROM business_members "
                                 "WHERE business_id = ? AND user_id = ? LIMIT 1"),
            { businessId, userId });
    if (!member.isEmpty()) {
        return Yetkiler { parseTeamRole(member.first().value(QStringLiteral("role")).toString()),
            member.first().value(QStringLiteral("urun_yetkisi")).toInt() == 1,
            member.first().value(QStringLiteral("rapor_yetkisi")).toInt() == 1 };
    }
    const QVariant owner = c.scalar(
        QStringLiteral("SELECT user_id FROM businesses WHERE id = ? LIMIT 1"), { businessId });
    if (owner.isValid() && owner.toString() == userId)
        return Yetkiler::owner();
    return std::nullopt;
}

QCoro::Task<std::optional<Yetkiler>> LocalTeamRepository::fetchOwnMembership(QString businessId)
{
    // Without a session the only possible standing is that of the account-less user, who owns
    // the business written under its id.
    const QString user = sessionUserId(m_backend()).value_or(QStringLiteral("guest-local-user"));
    auto reading = m_ledger.job([businessId, user](db::SqliteConnection &c) {
        return readLocalMembership(c, businessId, user);
    });
    const Result<std::optional<Yetkiler>> read = co_await reading;
    if (read.isFailure())
        logLine(QStringLiteral("Yerel rol okunamadı: ") + db::failureText(read.failure()));
    // No membership found and a failed read both leave the user without standing.
    const std::optional<Yetkiler> standing = read.valueOrNull();
    setLastMembership(standing);
    co_return standing;
}

QCoro::Task<Result<QList<TeamMember>>> LocalTeamRepository::fetchMembers(QString businessId)
{
    auto reading = m_ledger.job([businessId](db::SqliteConnection &c) {
        QList<TeamMember> members;
        for (const db::Row &row :
            c.query(
                QStringLiteral("SELECT user_id, role, urun_yetkisi, rapor_yetkisi, created_at FROM "
                               "business_members WHERE business_id = ?"),
                { businessId })) {
            members.append(TeamMember { row.value(QStringLiteral("user_id")).toString(),
                parseTeamRole(row.value(QStringLiteral("role")).toString()),
                row.value(QStringLiteral("urun_yetkisi")).toInt() == 1,
                row.value(QStringLiteral("rapor_yetkisi")).toInt() == 1, std::nullopt,
                QDateTime::fromSecsSinceEpoch(
                    row.value(QStringLiteral("created_at")).toLongLong()) });
        }
        std::stable_sort(members.begin(), members.end(),
            [](const TeamMember &a, const TeamMember &b) { return a.role < b.role; });
        return members;
    });
    const Result<QList<TeamMember>> members = co_await reading;
    if (members.isFailure()) {
        logLine(
            QStringLiteral("Yerel ekip listesi okunamadı: ") + db::failureText(members.failure()));
        co_return Success(QList<TeamMember>());
    }
    co_return members;
}

QCoro::Task<Result<QList<TeamInvite>>> LocalTeamRepository::fetchOpenInvites(QString)
{
    co_return Success(QList<TeamInvite>());
}

QCoro::Task<Result<QList<JoinRequest>>> LocalTeamRepository::fetchJoinRequests(QString)
{
    co_return Success(QList<JoinRequest>());
}

QCoro::Task<void> LocalTeamRepository::wipeStaffCosts(QString businessId)
{
    const auto userId = sessionUserId(m_backend());
    if (!userId)
        co_return;
    const QString user = *userId;
    auto wiping = m_ledger.transaction([businessId, user](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE products SET purchase_price = 0 WHERE business_id = ? AND "
                                 "purchase_price <> 0"),
            { businessId });
        c.execute(QStringLiteral(
                      "UPDATE stock_movements SET unit_price = NULL WHERE business_id = ? AND "
                      "UPPER(movement_type) = 'IN' AND user_id <> ? AND unit_price IS NOT NULL"),
            { businessId, user });
    });
    const Result<> wiped = co_await wiping;
    if (wiped.isFailure())
        logLine(QStringLiteral("Personel maliyet temizliği yapılamadı: ")
            + db::failureText(wiped.failure()));
}

QCoro::Task<Result<TeamInvite>> LocalTeamRepository::createInvite(QString, TeamRole)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::revokeInvite(QString)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::updateRights(
    QString, QString, std::optional<bool> urun, std::optional<bool> rapor)
{
    if (!urun && !rapor)
        co_return Success(); // nothing to change
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::updateRole(QString, QString, TeamRole)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::removeMember(QString, QString)
{
    co_return Failure(onlineOnly());
}

} // namespace kp
