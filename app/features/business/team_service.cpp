/*
 * Keeps the signed-in user's standing in one business together with that business's members, open
 * invites and join requests, and carries out changes to the team. A load reads the standing first,
 * because that answer decides whether invites and join requests are read at all. Change operations
 * first check that a business is held and that the rules allow the change, then ask the
 * repository. Afterwards they either patch the local list or go through reloadAfter, which loads
 * everything again. Reset and setGuestOwner replace the state without a read and advance the same
 * generation counter as load, so a load still waiting gives up.
 */
#include "features/business/team_service.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/business/team_repository.h"

#include <QPointer>

#include <algorithm>

namespace kp {

// Every step after a wait compares the generation with the one the load started with and
// abandons the load when a newer one began: only the newest load writes state.

namespace {
QString noBusinessMessage()
{
    return translate(QStringLiteral("İşletme seçili değil"));
}
} // namespace

TeamService::TeamService(std::shared_ptr<TeamRepository> repository,
    std::function<BackendClient &()> backend, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_backend(std::move(backend))
{
    m_signals.track();
}

TeamService::~TeamService() = default;

std::unique_ptr<TeamService> TeamService::createDefault(QObject *parent)
{
    // Service and repository share this one function, and it looks the client up on each call
    // instead of holding a reference from construction.
    std::function<BackendClient &()> backend
        = []() -> BackendClient & { return BackendClient::instance(); };
    return std::make_unique<TeamService>(
        std::make_shared<BackendTeamRepository>(db::DatabaseHandle(), backend), backend, parent);
}

AnalyticsService &TeamService::analytics() const
{
    // An injected object wins over the process-wide one. It is held as a plain pointer and not
    // deleted here, so it must outlive the service.
    return m_analytics ? *m_analytics : AnalyticsService::instance();
}

Yetkiler TeamService::membership() const
{
    // The state decides, not the stored value: after a reload that brings no standing,
    // m_ownMembership still holds the old one, and an earlier owner must then count as the
    // default.
    return m_state == RolDurumu::biliniyor ? m_ownMembership : Yetkiler::defaultStanding();
}

bool TeamService::isMembershipLoading() const
{
    // A reload of a business whose standing is known keeps the state at biliniyor, so this stays
    // false and gates do not fall back to their waiting page. It is false after an unanswered read
    // too, and true again once a new load starts.
    return m_state == RolDurumu::yuklenmedi || m_state == RolDurumu::yukleniyor;
}

std::optional<QString> TeamService::memberDisplayName(
    const QString &userId, const QString &selfId) const
{
    if (userId.isEmpty())
        return std::nullopt;
    for (const TeamMember &member : m_members) {
        // The kp:: prefix is needed: inside the class the plain name finds this method, which
        // hides the free function.
        if (member.userId == userId)
            return kp::memberDisplayName(member, userId == selfId);
    }
    return std::nullopt;
}

std::optional<QString> TeamService::effectiveMemberFilter(const QString &filter) const
{
    const QString self = sessionUserId(m_backend()).value_or(QString());
    if (!isOwnerOrAdmin())
        return self;
    if (filter == allMembers)
        return std::nullopt;
    if (filter == mine)
        return self;
    // The id is passed on as given, without a check that it belongs to a loaded member.
    return filter;
}

// The id is taken by value because the coroutine still uses it after its waits, when a caller's
// string may be gone. Reloading the same business leaves the lists and a known standing in place
// until new answers arrive; another business empties them before the first wait.
QCoro::Task<void> TeamService::load(QString businessId)
{
    QPointer<TeamService> self(this);
    const quint64 generation = ++m_generation;
    // An empty m_businessId differs from any id, so the first load and the first one after reset
    // also count as another business.
    const bool otherBusiness = m_businessId != businessId;
    if (otherBusiness) {
        m_ownMembership = Yetkiler::defaultStanding();
        m_state = RolDurumu::yuklenmedi;
        m_members.clear();
        m_invites.clear();
        m_joinRequests.clear();
        m_repository->setLastMembership(std::nullopt);
    }
    m_businessId = businessId;
    m_isLoading = true;
    // A confirmed standing stays in force during a reload; dropping it here would take the user's
    // rights away until the answer came.
    if (m_state != RolDurumu::biliniyor)
        m_state = RolDurumu::yukleniyor;
    m_lastError.reset();
    m_signals.publish();
    if (otherBusiness)
        emit teamChanged();

    // The local copy keeps the repository alive through the waits, even if the service is
    // destroyed meanwhile.
    std::shared_ptr<TeamRepository> repository = m_repository;
    QCoro::Task<std::optional<Yetkiler>> reading = repository->fetchOwnMembership(businessId);
    const std::optional<Yetkiler> own = co_await reading;
    // The order of the two tests matters: m_generation belongs to the service and may be read only
    // once self shows that it still exists.
    if (!self || generation != m_generation)
        co_return;
    if (own)
        m_ownMembership = *own;
    // Without an answer the state becomes bilinmiyor, so the role checks below see the default
    // standing and neither invites nor join requests are read.
    m_state = own ? RolDurumu::biliniyor : RolDurumu::bilinmiyor;
    repository->setLastMembership(own);
    // Runs beside the rest of the load, on its own: a task object dropped here would end the
    // wipe at its first wait and leave the purchase prices on a staff member's device.
    if (own && !own->isOwnerOrAdmin())
        startInBackground(repository->wipeStaffCosts(businessId),
            QStringLiteral("Personel maliyet temizliği yapılamadı: "), BackgroundFailure::line);

    QCoro::Task<Result<QList<TeamMember>>> readingMembers = repository->fetchMembers(businessId);
    const Result<QList<TeamMember>> members = co_await readingMembers;
    if (!self || generation != m_generation)
        co_return;
    // A failed read keeps the members already held and does not stop the load; the message reaches
    // the screen through lastError.
    if (members.isFailure())
        m_lastError = members.failure().message();
    else
        m_members = members.value();

    if (isOwnerOrAdmin()) {
        QCoro::Task<Result<QList<TeamInvite>>> readingInvites
            = repository->fetchOpenInvites(businessId);
        const Result<QList<TeamInvite>> invites = co_await readingInvites;
        if (!self || generation != m_generation)
            co_return;
        // Unlike the members, a failed invite read empties the list and leaves lastError as it is.
        m_invites = invites.isSuccess() ? invites.value() : QList<TeamInvite>();
    } else {
        m_invites.clear();
    }

    // Clearing before the role check covers two cases at once: a user who is not the owner, and an
    // owner whose read fails, both end with no requests.
    m_joinRequests.clear();
    if (isMembershipKnown() && role() == TeamRole::owner) {
        QCoro::Task<Result<QList<JoinRequest>>> readingRequests
            = repository->fetchJoinRequests(businessId);
        const Result<QList<JoinRequest>> requests = co_await readingRequests;
        if (!self || generation != m_generation)
            co_return;
        // If the member read failed as well, this message replaces that one.
        if (requests.isFailure())
            m_lastError = requests.failure().message();
        else
            m_joinRequests = requests.value();
    }
    // An abandoned load returns before this line and leaves the flag alone, since by then it
    // belongs to the newer load, or reset or setGuestOwner has already cleared it.
    m_isLoading = false;
    publishTeam();
}

void TeamService::reset()
{
    // Advancing the counter stops a load in flight; otherwise its answer would bring back the
    // standing being forgotten here.
    ++m_generation;
    m_businessId.reset();
    m_members.clear();
    m_invites.clear();
    m_joinRequests.clear();
    m_ownMembership = Yetkiler::defaultStanding();
    m_state = RolDurumu::yuklenmedi;
    m_isLoading = false;
    m_repository->setLastMembership(std::nullopt);
    publishTeam();
}

void TeamService::setGuestOwner(const QString &businessId)
{
    if (m_businessId == businessId && m_state == RolDurumu::biliniyor)
        return;
    ++m_generation; // a load still waiting for another business must not overwrite this
    m_businessId = businessId;
    m_ownMembership = Yetkiler::owner();
    m_state = RolDurumu::biliniyor;
    m_members.clear();
    m_invites.clear();
    m_joinRequests.clear();
    m_lastError.reset();
    m_isLoading = false;
    publishTeam();
}

void TeamService::publishTeam()
{
    m_signals.publish();
    emit teamChanged();
}

// Reloads after failures as well as successes and then hands back the outcome of the change
// itself. An error of the reload shows up in lastError, not in the returned message. After the
// wait just the result parameter is used, which lives in the coroutine, so the service may be gone
// by then.
QCoro::Task<std::optional<QString>> TeamService::reloadAfter(Result<> result)
{
    if (m_businessId) {
        QCoro::Task<void> reloading = load(*m_businessId);
        co_await reloading;
    }
    if (result.isFailure())
        co_return result.failure().message();
    co_return std::nullopt;
}

QString TeamService::selfId() const
{
    return sessionUserId(m_backend()).value_or(QString());
}

// Tests run from the general to the particular: ownership is refused to everybody, then staff are
// refused any invite, then a partner is refused another partner. An admin inviting staff passes
// all three. The parameter hides the method role(), hence this->role() below.
std::optional<QString> TeamService::inviteRefusal(TeamRole role) const
{
    if (role == TeamRole::owner)
        return translate(QStringLiteral("Sahiplik daveti verilemez"));
    if (!isOwnerOrAdmin())
        return translate(kTeamManagersOnly);
    // A partner may bring staff, never another partner: partners see the money and manage
    // the team, which only the owner may grant.
    if (role == TeamRole::admin && this->role() != TeamRole::owner)
        return translate(QStringLiteral("Ortak davetini yalnız işletme sahibi verebilir."));
    return std::nullopt;
}

std::optional<QString> TeamService::memberChangeRefusal(const QString &userId) const
{
    if (!isOwnerOrAdmin())
        return translate(kTeamManagersOnly);
    if (userId == selfId())
        return translate(QStringLiteral("Kendi yetkinizi değiştiremezsiniz"));
    // The owner is recognised from the loaded list, so an id that is not in it passes here and is
    // left to the backend.
    for (const TeamMember &member : m_members) {
        if (member.userId == userId && member.role == TeamRole::owner)
            return translate(QStringLiteral("İşletme sahibinin yetkileri değiştirilemez"));
    }
    return std::nullopt;
}

void TeamService::onMembershipChanged(const QString &businessId)
{
    if (!m_businessId || *m_businessId != businessId)
        return;
    // Each change starts a fresh load without waiting for an earlier one; when several arrive in a
    // row, the last one started fills the state.
    startInBackground(load(businessId), QStringLiteral("❌ [EKİP] Ekip yüklenemedi: "));
}

void TeamService::onJoinRequestChanged(const QString &businessId)
{
    // Only the owner reads and decides join requests.
    if (isMembershipKnown() && role() == TeamRole::owner)
        onMembershipChanged(businessId);
}

QCoro::Task<std::optional<QString>> TeamService::createInvite(TeamRole role)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    if (const auto refusal = inviteRefusal(role))
        co_return refusal;
    QPointer<TeamService> self(this);
    QCoro::Task<Result<TeamInvite>> creating = m_repository->createInvite(*m_businessId, role);
    const Result<TeamInvite> invite = co_await creating;
    if (invite.isFailure())
        co_return invite.failure().message();
    if (self) {
        // The new invite comes straight from the backend's answer and goes to the front, which
        // spares a reload.
        m_invites.prepend(invite.value());
        publishTeam();
    }
    analytics().logEvent(
        QStringLiteral("ekip_davet_uretildi"), { { QStringLiteral("rol"), teamRoleKey(role) } });
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TeamService::revokeInvite(QString inviteId)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    if (!isOwnerOrAdmin())
        co_return translate(kTeamManagersOnly);
    QPointer<TeamService> self(this);
    QCoro::Task<Result<>> revoking = m_repository->revokeInvite(inviteId);
    const Result<> revoked = co_await revoking;
    if (revoked.isFailure())
        co_return revoked.failure().message();
    if (self) {
        // Matching by id makes this harmless when a reload during the wait has already dropped the
        // invite.
        m_invites.removeIf([&](const TeamInvite &i) { return i.id == inviteId; });
        publishTeam();
    }
    co_return std::nullopt;
}

// A right passed as none stays as it is. The change shows on screen before the backend has
// answered.
QCoro::Task<std::optional<QString>> TeamService::setRights(
    QString userId, std::optional<bool> urun, std::optional<bool> rapor)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    if (const auto refusal = memberChangeRefusal(userId))
        co_return refusal;
    QPointer<TeamService> self(this);
    for (TeamMember &member : m_members) {
        if (member.userId != userId)
            continue;
        // With urun true and rapor none, a member holding false and false ends with true and
        // false.
        member.urunYetkisi = urun.value_or(member.urunYetkisi);
        member.raporYetkisi = rapor.value_or(member.raporYetkisi);
    }
    publishTeam();
    QCoro::Task<Result<>> updating = m_repository->updateRights(*m_businessId, userId, urun, rapor);
    const Result<> updated = co_await updating;
    if (!self)
        co_return std::nullopt;
    if (updated.isSuccess()) {
        QVariantMap parameters;
        // The event carries just the rights that were part of the request: urun true with rapor
        // none logs urun alone.
        if (urun)
            parameters.insert(
                QStringLiteral("urun"), *urun ? QStringLiteral("true") : QStringLiteral("false"));
        if (rapor)
            parameters.insert(
                QStringLiteral("rapor"), *rapor ? QStringLiteral("true") : QStringLiteral("false"));
        analytics().logEvent(QStringLiteral("ekip_yetki_degisti"), parameters);
    }
    // The reload shows the true state, which also undoes the optimistic change of a failure.
    QCoro::Task<std::optional<QString>> reloading = reloadAfter(updated);
    co_return co_await reloading;
}

QCoro::Task<std::optional<QString>> TeamService::removeMember(QString userId)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    // The shared check words its refusals for changes of rights, so the text is swapped when the
    // target is the owner. An owner removing themselves is refused as "self" by the check, yet
    // reads that the owner cannot be removed.
    if (const auto refusal = memberChangeRefusal(userId)) {
        const bool owner = std::any_of(m_members.begin(), m_members.end(),
            [&](const TeamMember &m) { return m.userId == userId && m.role == TeamRole::owner; });
        co_return owner ? translate(QStringLiteral("İşletme sahibi ekipten çıkarılamaz")) : refusal;
    }
    QPointer<TeamService> self(this);
    QCoro::Task<Result<>> removing = m_repository->removeMember(*m_businessId, userId);
    const Result<> removed = co_await removing;
    // The local list has not been touched yet, so a failure needs no reload to undo anything.
    if (removed.isFailure())
        co_return removed.failure().message();
    if (!self)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reloading = reloadAfter(removed);
    co_return co_await reloading;
}

QCoro::Task<std::optional<QString>> TeamService::changeRole(QString userId, TeamRole role)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    if (role == TeamRole::owner)
        co_return translate(QStringLiteral("Sahiplik devri bu ekrandan yapılamaz"));
    // Gives managers a text about their role instead of their rights. Staff skip this and get the
    // managers-only refusal from the check below, even for their own id.
    if (isOwnerOrAdmin() && userId == selfId())
        co_return translate(QStringLiteral("Kendi rolünüzü değiştiremezsiniz"));
    if (const auto refusal = memberChangeRefusal(userId))
        co_return refusal;
    QPointer<TeamService> self(this);
    QCoro::Task<Result<>> changing = m_repository->updateRole(*m_businessId, userId, role);
    const Result<> changedRole = co_await changing;
    if (changedRole.isFailure())
        co_return changedRole.failure().message();
    if (!self)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reloading = reloadAfter(changedRole);
    co_return co_await reloading;
}

QCoro::Task<std::optional<QString>> TeamService::decideJoinRequest(QString requestId, bool approve)
{
    if (!m_businessId)
        co_return noBusinessMessage();
    // Stricter than the other operations: an admin is refused here too.
    if (!isMembershipKnown() || role() != TeamRole::owner)
        co_return translate(QStringLiteral("Bu işlemi yalnız işletme sahibi yapabilir."));
    QPointer<TeamService> self(this);
    QCoro::Task<Result<>> deciding = m_repository->decideJoinRequest(requestId, approve);
    const Result<> decided = co_await deciding;
    // With the service gone there is nothing to reload, but the caller still learns whether the
    // decision failed.
    if (!self)
        co_return decided.isFailure() ? std::optional<QString>(decided.failure().message())
                                      : std::nullopt;
    QCoro::Task<std::optional<QString>> reloading = reloadAfter(decided);
    co_return co_await reloading;
}

} // namespace kp
