/*
 * Holds the ticks and their order for one member's weekday and saves them. start() runs load()
 * once, which fills m_dealers and derives m_initial (the stored plan), m_selection (the current
 * ticks) and m_order (the ticks in route order). toggle() edits the last two and leaves m_initial
 * alone, so write() can work out the difference for the repository. load() reads the weekday and
 * the member, so both must be set before start(). m_loading and m_saving keep toggle() and save()
 * out while a read or the plan's write runs.
 */
#include "features/field/route_planning_state.h"

#include "core/background_task.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"

#include <QPointer>

#include <algorithm>

namespace kp {

QString routeWeekdayName(int weekday)
{
    static const char *const names[]
        = { "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar" };
    // The range is checked before the table is indexed, since 0 or 8 would read outside the seven
    // names. Weekday 3 reads names[2], "Çarşamba".
    if (weekday < 1 || weekday > 7)
        return {};
    return translate(QString::fromUtf8(names[weekday - 1]));
}

RoutePlanningState::RoutePlanningState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{ }

void RoutePlanningState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

void RoutePlanningState::setWeekday(int v)
{
    m_weekday = v;
    emit inputsChanged();
}

void RoutePlanningState::setMemberId(const QString &v)
{
    m_memberId = v;
    emit inputsChanged();
}

QVariantMap teamMemberNames(const QList<TeamMember> &members)
{
    QVariantMap names;
    for (const TeamMember &member : members) {
        const QString name = member.displayName.value_or(QString()).trimmed();
        if (!member.userId.isEmpty() && !name.isEmpty())
            names.insert(member.userId, name);
    }
    return names;
}

void RoutePlanningState::setMemberNames(const QVariantMap &v)
{
    // Once this is false, the adopt callback in start() returns early, so later team changes
    // cannot overwrite names given here.
    m_namesFromTeam = false;
    m_memberNames = v;
    emit inputsChanged();
    emit stateChanged();
}

void RoutePlanningState::setSearchText(const QString &v)
{
    if (m_search == v)
        return;
    m_search = v;
    emit stateChanged();
}

QString RoutePlanningState::effectiveMember() const
{
    return m_memberId.isEmpty() ? session().signedInUserId() : m_memberId;
}

QString RoutePlanningState::title() const
{
    return translate(QStringLiteral("{0} Rotası"), { routeWeekdayName(m_weekday) });
}

QString RoutePlanningState::helpText() const
{
    return translate(QStringLiteral("{0} günü hangi bayilere uğruyorsunuz? İşaretledikleriniz "
                                    "seçili kişinin haftalık rotasına atanır."),
        { routeWeekdayName(m_weekday) });
}

QString RoutePlanningState::countText() const
{
    if (m_selection.isEmpty())
        return {};
    return translate(QStringLiteral("{0} bayi"), { m_selection.size() });
}

// Joins up to two hints: the dealer's other visit days, and who is responsible when that is not
// the planned member. Visit days "1,3,5" with weekday 3 give "Ayrıca: Pazartesi, Cuma".
QString RoutePlanningState::subtitleOf(const db::Customer &dealer) const
{
    QStringList parts;
    QSet<int> days = RouteRepository::parseVisitDays(dealer.visitDays);
    days.remove(m_weekday);
    if (!days.isEmpty()) {
        QVector<int> sorted(days.cbegin(), days.cend());
        std::sort(sorted.begin(), sorted.end());
        QStringList names;
        for (int day : sorted)
            names << routeWeekdayName(day);
        parts << translate(QStringLiteral("Ayrıca: {0}"), { names.join(QStringLiteral(", ")) });
    }
    if (dealer.assignedUserId && *dealer.assignedUserId != effectiveMember()) {
        const QString name = m_memberNames.value(*dealer.assignedUserId).toString().trimmed();
        parts << translate(QStringLiteral("Sorumlusu: {0}"),
            { name.isEmpty() ? translate(QStringLiteral("başka personel")) : name });
    }
    return parts.join(QStringLiteral(" · "));
}

QVariantList RoutePlanningState::rows() const
{
    QVariantList out;
    const QString needle = m_search.toLower();
    for (const db::Customer &dealer : m_dealers) {
        if (!needle.isEmpty() && !dealer.name.toLower().contains(needle))
            continue;
        // indexOf gives -1 for an unticked dealer, so its position becomes 0, and the first ticked
        // dealer gets 1. The place counts over the whole route, even when the search hides part of
        // it.
        const qsizetype at = m_order.indexOf(dealer.id);
        out << QVariantMap { { QStringLiteral("id"), dealer.id },
            { QStringLiteral("name"), dealer.name },
            { QStringLiteral("ticked"), m_selection.contains(dealer.id) },
            { QStringLiteral("position"), int(at + 1) },
            { QStringLiteral("subtitle"), subtitleOf(dealer) } };
    }
    return out;
}

void RoutePlanningState::start()
{
    if (m_started)
        return;
    m_started = true;
    // The team's names, when the team service has them; they follow its later loads.
    StateHolders &holders = StateHolders::instance();
    if (m_namesFromTeam && holders.isCreated(QStringLiteral("TeamService"))) {
        auto &team = holders.get<TeamService>();
        auto adopt = [this, &team] {
            if (!m_namesFromTeam)
                return;
            m_memberNames = teamMemberNames(team.members());
            emit inputsChanged();
            emit stateChanged();
        };
        // With this as the context object the connection ends with the state, so adopt does not
        // run on a destroyed one. The direct call below picks up names the team service already
        // holds.
        connect(&team, &TeamService::teamChanged, this, adopt);
        adopt();
    }
    startInBackground(load(), QStringLiteral("⚠️ Rota planı okunamadı: "));
}

QCoro::Task<> RoutePlanningState::load()
{
    // The state may be destroyed while the read runs, so the pointer is checked after the co_await
    // before members are touched.
    QPointer<RoutePlanningState> self(this);
    const QString business = session().businessId();
    if (business.isEmpty()) {
        m_loading = false;
        m_loadError = translate(QStringLiteral("İşletme seçili değil"));
        emit stateChanged();
        co_return;
    }
    // Stays empty when the repository throws, which tells an exception (reason from what()) from a
    // returned failure (reason from its message).
    std::optional<Result<QVector<db::Customer>>> read;
    QString reason;
    try {
        auto task = m_repository->activeDealers(business);
        read = co_await task;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_loading = false;
    if (!read || read->isFailure()) {
        // The page must not spin forever: say why and let the member go back.
        if (read)
            reason = read->failure().message();
        m_loadError = reason.isEmpty() ? translate(QStringLiteral("Bayiler okunamadı")) : reason;
        showError(m_loadError);
        emit stateChanged();
        co_return;
    }
    m_dealers = read->value();
    std::stable_sort(m_dealers.begin(), m_dealers.end(),
        [](const db::Customer &a, const db::Customer &b) { return a.name < b.name; });
    const QString member = effectiveMember();
    QVector<db::Customer> planned;
    for (const db::Customer &dealer : m_dealers) {
        // A dealer is planned when it has the weekday and belongs to this member or to nobody. A
        // colleague's dealer starts unticked, which also keeps it out of the removals in write().
        if (RouteRepository::parseVisitDays(dealer.visitDays).contains(m_weekday)
            && (!dealer.assignedUserId || *dealer.assignedUserId == member)) {
            m_initial.insert(dealer.id);
            planned << dealer;
        }
    }
    m_selection = m_initial;
    // Zero means no stored position, so it is replaced by 2^30 to sort after the numbered dealers:
    // positions 2, 0, 1 come out as 1, 2, 0.
    const auto position
        = [](const db::Customer &c) { return c.routeOrder == 0 ? qint64(1) << 30 : c.routeOrder; };
    std::stable_sort(planned.begin(), planned.end(), [&](const auto &a, const auto &b) {
        if (position(a) != position(b))
            return position(a) < position(b);
        return a.name < b.name;
    });
    for (const db::Customer &dealer : planned)
        m_order << dealer.id;
    emit stateChanged();
}

void RoutePlanningState::toggle(const QString &customerId)
{
    if (m_loading || m_saving)
        return;
    const bool known = std::any_of(m_dealers.cbegin(), m_dealers.cend(),
        [&](const db::Customer &c) { return c.id == customerId; });
    if (!known)
        return;
    // Removing first serves both cases: an untick closes the gap in the numbering, and a tick
    // appends without a duplicate. Unticking the second of three dealers makes the third number 2.
    m_order.removeAll(customerId);
    if (m_selection.contains(customerId)) {
        m_selection.remove(customerId);
    } else {
        m_selection.insert(customerId);
        m_order << customerId;
    }
    emit stateChanged();
}

void RoutePlanningState::save()
{
    if (m_saving || m_loading)
        return;
    startInBackground(write(), QStringLiteral("⚠️ Rota planı yazılamadı: "));
}

QCoro::Task<> RoutePlanningState::write()
{
    const QSet<QString> selected = m_selection;
    // Only dealers of the loaded plan can be removed. With A and B planned and B and C ticked,
    // removed holds A while selected holds B and C.
    const QSet<QString> removed = m_initial - m_selection;
    if (selected == m_initial) {
        emit closeRequested(false);
        co_return;
    }
    QPointer<RoutePlanningState> self(this);
    // Set before the first co_await, so a second save() returns early while this one waits.
    m_saving = true;
    emit stateChanged();
    auto task = m_repository->bulkSetVisitDays(session().businessId(), effectiveMember(), m_weekday,
        selected, removed, session().ownerOrAdmin());
    const Result<int> written = co_await task;
    if (!self)
        co_return;
    m_saving = false;
    emit stateChanged();
    if (written.isFailure()) {
        showError(written.failure().message());
        co_return;
    }
    if (!selected.isEmpty()) {
        QStringList ordered;
        // Keeps the route order but only for the ids just written; the place in this list becomes
        // the stored position.
        for (const QString &id : m_order)
            if (selected.contains(id))
                ordered << id;
        auto orderTask = m_repository->saveStopOrder(session().businessId(), ordered);
        // The plan is stored; positions that fail to save keep their old values.
        co_await orderTask;
        if (!self)
            co_return;
    }
    showSuccess(translate(QStringLiteral("{0} rotası güncellendi ({1} bayi)"),
        { routeWeekdayName(m_weekday), written.value() }));
    emit closeRequested(true);
}

} // namespace kp
