/*
 * Reads today's stops from the repository, condenses them into one summary, and derives the card's
 * title, line, action and target from it. A switch of business, a table change and a closed route
 * all lead through reload() to load(), which replaces the summary only while its answer is still
 * the latest. start() makes the first read and begins watching the tables.
 */
#include "features/field/route_today_card.h"

#include "core/background_task.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

RouteTodayCardState::RouteTodayCardState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{
    // Another business: its own route, read afresh.
    connect(this, &ScreenStateBase::sessionChanged, this, [this] {
        if (session().businessId() != m_businessId) {
            // Cleared before the reload, because load() keeps the old summary on an empty or
            // failed read and the former business's stops would stay on the card.
            m_summary.reset();
            emit summaryChanged();
            reload();
        }
    });
}

void RouteTodayCardState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

QString RouteTodayCardState::title() const
{
    return finished() ? translate(QStringLiteral("Rota bitti"))
                      : translate(QStringLiteral("Bugünün rotası"));
}

QString RouteTodayCardState::line() const
{
    if (!m_summary)
        return {};
    if (finished())
        return translate(QStringLiteral("Gün sonu mutabakatını yapın"));
    return translate(
        QStringLiteral("{0} durak · {1} tamam"), { m_summary->total, m_summary->done() });
}

QString RouteTodayCardState::action() const
{
    return finished() ? translate(QStringLiteral("Gün Sonu")) : translate(QStringLiteral("Aç"));
}

void RouteTodayCardState::start()
{
    reload();
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("route_visits") }, [this] { reload(); });
}

void RouteTodayCardState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Bugünün rotası okunamadı: "));
}

QCoro::Task<> RouteTodayCardState::load()
{
    QPointer<RouteTodayCardState> self(this);
    const QString business = session().businessId();
    m_businessId = business;
    // Raised before the early return too, so a read still under way cannot refill a card that this
    // call clears.
    const quint64 generation = ++m_generation;
    if (business.isEmpty() || !session().wholesale()) {
        if (m_summary) {
            m_summary.reset();
            emit summaryChanged();
        }
        co_return;
    }
    const QString user = session().signedInUserId();
    auto task = m_repository->routeStops(business, session().clock().now().toLocalTime().date(),
        user.isEmpty() ? std::nullopt : std::optional<QString>(user), true);
    const auto stops = co_await task;
    // The object may be gone after the wait, so self is tested before any member is read. When a
    // second load() starts during the first, the counter goes from 1 to 2 and the first answer is
    // dropped.
    if (!self || generation != m_generation)
        co_return;
    // An empty or failed read leaves the card as it was.
    if (stops.isFailure() || stops.value().isEmpty())
        co_return;
    m_summary = summarizeRouteVisits(stops.value());
    emit summaryChanged();
}

void RouteTodayCardState::open()
{
    emit navigate(
        finished() ? QStringLiteral("/orders/day-end") : QStringLiteral("/orders/route-day"),
        QVariant());
}

void RouteTodayCardState::routeClosed(const QString &, const QVariant &)
{
    reload();
}

} // namespace kp
