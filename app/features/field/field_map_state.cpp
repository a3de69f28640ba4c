/*
 * Builds the field team's list by joining three sources on the user id: the team's members, their
 * latest positions and today's visit counts. load() fetches the last two and keeps them in
 * m_positions and m_visits; members() does the joining each time the view reads it, so a team
 * change needs only a signal and no new request. start() hooks up the team, starts the timer and
 * loads once, after which each tick loads again. Overlapping loads are told apart by m_generation.
 */
#include "features/field/field_map_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"

namespace kp {

// The arguments are taken by value because the coroutine goes on after the caller's expression has
// ended; references could dangle across the wait.
QCoro::Task<Result<QHash<QString, int>>> countTodayVisitsByMember(
    std::shared_ptr<RouteRepository> repository, QString businessId, QDateTime now)
{
    // The day is the local one: at UTC+3, 22:30 UTC on 3 May is already 01:30 on 4 May, so the
    // visits of 4 May are read.
    QCoro::Task<Result<QVector<db::RouteVisit>>> reading
        = repository->visitsOfDay(businessId, now.toLocalTime().date());
    const Result<QVector<db::RouteVisit>> visits = co_await reading;
    if (visits.isFailure())
        co_return Failure(visits.failure());
    QHash<QString, int> counts;
    // A member's entry starts at 0 on first use. Visits of a, a (skipped) and b give a=1, b=1;
    // someone with skipped visits only gets no entry at all.
    for (const db::RouteVisit &visit : visits.value())
        if (visit.outcome != QStringLiteral("skipped"))
            ++counts[visit.userId];
    co_return Success(counts);
}

QVariantMap memberPositionArgument(const MemberPosition &position)
{
    QVariantMap out { { QStringLiteral("userId"), position.userId },
        { QStringLiteral("latitude"), position.latitude },
        { QStringLiteral("longitude"), position.longitude },
        { QStringLiteral("recordedAt"), position.recordedAt } };
    // An unknown speed or battery leaves its key out, so the receiver can tell it from a real 0.
    if (position.speedKmh)
        out.insert(QStringLiteral("speedKmh"), *position.speedKmh);
    if (position.batteryPct)
        out.insert(QStringLiteral("batteryPct"), *position.batteryPct);
    return out;
}

FieldMapState::FieldMapState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{
    // Only the interval is set here; the timer stands still until start().
    m_refresh.setInterval(30'000);
    connect(&m_refresh, &QTimer::timeout, this, &FieldMapState::reload);
    // Another business: its own team and positions.
    connect(this, &ScreenStateBase::sessionChanged, this, [this] {
        emit teamChanged();
        emit membersChanged();
    });
}

void FieldMapState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

void FieldMapState::setTeam(TeamService *team)
{
    // The old team's connections go first, or its changes would keep rebuilding a list that no
    // longer shows it.
    disconnect(m_teamConnection);
    disconnect(m_roleConnection);
    m_team = team;
    if (team) {
        // The list is rebuilt whenever the team or the user's standing changes.
        m_teamConnection = connect(team, &TeamService::teamChanged, this, [this] {
            emit teamChanged();
            emit membersChanged();
        });
        m_roleConnection = connect(team, &TeamService::isOwnerOrAdminChanged, this, [this] {
            emit teamChanged();
            emit membersChanged();
        });
    }
    emit teamChanged();
    emit membersChanged();
}

// Adopts the app's team on first use, and through setTeam() also connects to its signals. The
// const overload falls back to the same team but can't connect, so reading a property alone
// doesn't make the list follow the team.
TeamService *FieldMapState::team()
{
    if (!m_team)
        setTeam(&StateHolders::instance().get<TeamService>());
    return m_team;
}

const TeamService *FieldMapState::team() const
{
    return m_team ? m_team.data() : &StateHolders::instance().get<TeamService>();
}

MemberLocationService &FieldMapState::locations() const
{
    return m_locations ? *m_locations : MemberLocationService::instance();
}

bool FieldMapState::canManage() const
{
    return team()->isOwnerOrAdmin();
}

QString FieldMapState::emptyText() const
{
    if (!team()->members().isEmpty())
        return {};
    return translate(QStringLiteral(
        "Henüz ekip üyeniz yok. Ayarlar → Ekip bölümünden personelinizi davet edin."));
}

// The pointer leads into m_positions and holds only until a load replaces that list, so use it at
// once and don't keep it across a wait.
const MemberPosition *FieldMapState::positionOf(const QString &userId) const
{
    for (const MemberPosition &p : m_positions)
        if (p.userId == userId)
            return &p;
    return nullptr;
}

QString FieldMapState::titleOf(const QString &userId) const
{
    return team()->memberDisplayName(userId, session().signedInUserId()).value_or(QString());
}

QVariantList FieldMapState::members() const
{
    QVariantList out;
    if (!canManage())
        return out;
    // One time for all rows, so the ages and live dots of a single list agree with each other.
    const QDateTime now = session().clock().now();
    const QString self = session().signedInUserId();
    const QString dot = QStringLiteral(" · ");
    for (const TeamMember &member : team()->members()) {
        QStringList parts;
        // A member without an entry counts as 0 and gets no visit text. With 4 visits and a
        // battery at 80 the subtitle runs "Bugün 4 durak", movement, age, "%80 şarj"; with neither
        // visits nor a position it is just "Konum paylaşmıyor".
        const int visits = m_visits.value(member.userId);
        if (visits > 0)
            parts << translate(QStringLiteral("Bugün {0} durak"), { visits });
        const MemberPosition *p = positionOf(member.userId);
        if (!p) {
            parts << translate(QStringLiteral("Konum paylaşmıyor"));
        } else {
            parts << p->movementText(now) << p->timeAgoText(now);
            if (p->batteryPct)
                parts << translate(QStringLiteral("%{0} şarj"), { *p->batteryPct });
        }
        out << QVariantMap { { QStringLiteral("userId"), member.userId },
            { QStringLiteral("title"), memberDisplayName(member, member.userId == self) },
            { QStringLiteral("subtitle"), parts.join(dot) },
            { QStringLiteral("live"), p != nullptr && p->isLive(now) },
            { QStringLiteral("hasPosition"), p != nullptr },
            { QStringLiteral("manager"),
                member.role == TeamRole::owner || member.role == TeamRole::admin } };
    }
    return out;
}

void FieldMapState::start()
{
    // Called for its side effect: it connects the team's signals before the first load.
    team();
    m_refresh.start();
    reload();
}

void FieldMapState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Sahadakiler okunamadı: "));
}

QCoro::Task<> FieldMapState::load()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    const std::weak_ptr<int> alive = this->alive();
    // Numbers this load. If load 1 is still waiting when the timer starts load 2, m_generation is
    // 2 by the time load 1 resumes, and load 1 ends without writing anything.
    const quint64 generation = ++m_generation;
    std::shared_ptr<RouteRepository> repository = m_repository;
    const QDateTime now = session().clock().now();
    QCoro::Task<Result<QList<MemberPosition>>> asking = locations().latestPositions(businessId);
    const Result<QList<MemberPosition>> positions = co_await asking;
    if (alive.expired())
        co_return;
    // The visits are read even when the positions failed; a failure of either shows its
    // message in place of the list.
    QCoro::Task<Result<QHash<QString, int>>> counting
        = countTodayVisitsByMember(repository, businessId, now);
    const Result<QHash<QString, int>> visits = co_await counting;
    if (alive.expired() || generation != m_generation)
        co_return;
    // A failure replaces only the message; the positions and visits of the last good load stay.
    // When both requests fail, the positions' message is the one shown.
    if (positions.isFailure() || visits.isFailure()) {
        m_error
            = positions.isFailure() ? positions.failure().message() : visits.failure().message();
    } else {
        m_positions = positions.value();
        m_visits = visits.value();
        m_error.clear();
    }
    // Nothing sets this back to true, so later reloads run without the view returning to its
    // loading state.
    m_loading = false;
    emit contentChanged();
    emit membersChanged();
}

void FieldMapState::openMemberDay(const QString &userId)
{
    QVariantMap argument { { QStringLiteral("memberId"), userId },
        { QStringLiteral("memberName"), titleOf(userId) } };
    // A member without a known position still opens; the argument then has no position key.
    if (const MemberPosition *p = positionOf(userId))
        argument.insert(QStringLiteral("position"), memberPositionArgument(*p));
    emit navigate(QStringLiteral("/orders/member-day"), argument);
}

void FieldMapState::openMemberMap(const QString &userId)
{
    emit navigate(QStringLiteral("/orders/route-map"),
        QVariantMap { { QStringLiteral("memberId"), userId },
            { QStringLiteral("memberName"), titleOf(userId) } });
}

void FieldMapState::openTeamMap()
{
    // The empty argument names no member, which is what sets the team's map apart from
    // openMemberMap().
    emit navigate(QStringLiteral("/orders/route-map"), QVariant());
}

} // namespace kp
