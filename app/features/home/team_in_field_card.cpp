/*
 * Keeps the figures behind a home card: the newest member positions and the number of cash
 * handovers still waiting. Session and team signals lead to loadIfDue(), which reads nothing until
 * start() has run and then begins one load for each newly opened business. load() asks the two
 * services in turn and stores both answers together, so the lines never mix two loads. The getters
 * compute their result from the stored figures and the current team on every read.
 */
#include "features/home/team_in_field_card.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"

#include <QSet>

namespace kp {

TeamInFieldCardState::TeamInFieldCardState(QObject *parent)
    : ScreenStateBase(parent)
{
    connect(this, &ScreenStateBase::sessionChanged, this, [this] {
        emit changed();
        loadIfDue();
    });
}

void TeamInFieldCardState::setTeam(TeamService *team)
{
    // The handles are kept so that exactly these connections are cut; otherwise the former team
    // would still trigger loads. With a null team nothing is followed and team() falls back to the
    // app's holder.
    for (const QMetaObject::Connection &c : m_teamConnections)
        disconnect(c);
    m_teamConnections.clear();
    m_team = team;
    if (!team)
        return;
    const auto follow = [this] {
        emit changed();
        loadIfDue();
    };
    m_teamConnections << connect(team, &TeamService::teamChanged, this, follow)
                      << connect(team, &TeamService::isOwnerOrAdminChanged, this, follow);
    emit changed();
}

TeamService &TeamInFieldCardState::team() const
{
    return m_team ? *m_team : StateHolders::instance().get<TeamService>();
}

bool TeamInFieldCardState::shown() const
{
    if (session().businessId().isEmpty() || !session().wholesale())
        return false;
    const TeamService &t = team();
    return t.isOwnerOrAdmin() && t.members().size() > 1;
}

int TeamInFieldCardState::liveCount() const
{
    QSet<QString> members;
    for (const TeamMember &m : team().members())
        members.insert(m.userId);
    // The clock is read once, so all positions are judged against the same moment.
    const QDateTime now = session().clock().now();
    int live = 0;
    for (const MemberPosition &p : m_positions)
        live += members.contains(p.userId) && p.isLive(now) ? 1 : 0;
    return live;
}

QString TeamInFieldCardState::mainLine() const
{
    const int live = liveCount();
    if (live < 1)
        return translate(QStringLiteral("Şu an konum paylaşan yok"));
    return translate(
        QStringLiteral("{0} / {1} kişi sahada"), { live, int(team().members().size()) });
}

QString TeamInFieldCardState::pendingLine() const
{
    if (m_pending <= 0)
        return {};
    return translate(QStringLiteral("{0} kasa teslimi onayınızı bekliyor"), { m_pending });
}

void TeamInFieldCardState::start()
{
    if (!m_team)
        setTeam(&StateHolders::instance().get<TeamService>());
    m_started = true;
    loadIfDue();
}

void TeamInFieldCardState::loadIfDue()
{
    if (!m_started)
        return;
    const QString business = session().businessId();
    if (business.isEmpty() || session().signedInUserId().isEmpty() || !session().wholesale()
        || business == m_businessId)
        return;
    // Staff never see the card: their figures are not asked for.
    if (!team().isOwnerOrAdmin())
        return;
    // The business is marked before the answers arrive, so signals during the load do not start
    // another one. Clearing the figures first keeps the previous business's numbers off the card.
    m_businessId = business;
    m_positions.clear();
    m_pending = 0;
    emit changed();
    reload();
}

void TeamInFieldCardState::reload()
{
    startInBackground(
        load(m_businessId), QStringLiteral("⚠️ Ekibim sahada kartı okunamadı: "));
}

QCoro::Task<> TeamInFieldCardState::load(QString businessId)
{
    const std::weak_ptr<int> alive = this->alive();
    // Each load takes the next number; of two overlapping loads for the same business only the
    // later one may store its figures.
    const quint64 generation = ++m_generation;
    MemberLocationService &locations
        = m_locations ? *m_locations : MemberLocationService::instance();
    CashHandoverService &handovers = m_handovers ? *m_handovers : CashHandoverService::instance();
    QCoro::Task<Result<QList<MemberPosition>>> asking = locations.latestPositions(businessId);
    const Result<QList<MemberPosition>> positions = co_await asking;
    if (alive.expired())
        co_return;
    QCoro::Task<int> counting = handovers.pendingCount(businessId);
    const int pending = co_await counting;
    // The lifetime token comes first in the test, because the members after it may be read only
    // while the object exists.
    if (alive.expired() || generation != m_generation || businessId != m_businessId)
        co_return;
    // A failed read counts nobody as live.
    m_positions = positions.isSuccess() ? positions.value() : QList<MemberPosition> {};
    m_pending = pending;
    emit changed();
}

void TeamInFieldCardState::open()
{
    emit navigate(QStringLiteral("/orders/field-map"), QVariant());
}

void TeamInFieldCardState::routeClosed(const QString &, const QVariant &)
{
    // reload() passes by the once-per-business check of loadIfDue(); the old figures stay visible
    // until the new ones arrive.
    if (shown() && !m_businessId.isEmpty())
        reload();
}

} // namespace kp
