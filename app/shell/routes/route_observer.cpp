/*
 * Turns page stack changes into analytics screen names and log lines. For analytics, the page that
 * came into view goes through track() and screenName() to the tracker; for the log, describe()
 * writes each route and the finished line goes to the sink. Neither observer keeps anything
 * between calls.
 */
#include "shell/routes/route_observer.h"

#include "core/log.h"

#include <QRegularExpression>
#include <QStringList>

namespace kp {

QString screenName(const QString &routeName)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    // For "/Orders/42/van stock?x=1" the cut leaves "/Orders/42/van stock"; the empty part and
    // "42" are then dropped, which gives "orders_van_stock".
    QString name = routeName.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    QStringList parts;
    for (QString part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || digitsOnly.match(part).hasMatch())
            continue;
        parts << part.replace(other, QStringLiteral("_")).toLower();
    }
    return parts.isEmpty() ? QStringLiteral("welcome") : parts.join(QLatin1Char('_'));
}

void AnalyticsRouteObserver::track(const ObservedRoute *route)
{
    // An empty name is skipped here, although screenName() would turn it into "welcome"; an empty
    // tracker switches tracking off.
    if (route && route->name && !route->name->isEmpty() && m_track)
        m_track(screenName(*route->name));
}

// An empty sink is replaced by the log, so the methods call m_sink without testing it.
RouteLogObserver::RouteLogObserver(Sink sink)
    : m_sink(sink ? std::move(sink) : Sink([](const QString &line) { logLine(line); }))
{ }

QString RouteLogObserver::describe(const ObservedRoute *route)
{
    if (!route)
        return QStringLiteral("∅");
    return route->name ? *route->name : route->typeName;
}

void RouteLogObserver::didPush(const ObservedRoute *route, const ObservedRoute *previous)
{
    m_sink(QStringLiteral("ROTA push ") + describe(route) + QStringLiteral(" (önceki ")
        + describe(previous) + QLatin1Char(')'));
}

void RouteLogObserver::didPop(const ObservedRoute *route, const ObservedRoute *previous)
{
    m_sink(
        QStringLiteral("ROTA pop ") + describe(route) + QStringLiteral(" → ") + describe(previous));
}

void RouteLogObserver::didReplace(const ObservedRoute *newRoute, const ObservedRoute *oldRoute)
{
    m_sink(QStringLiteral("ROTA replace ") + describe(oldRoute) + QStringLiteral(" → ")
        + describe(newRoute));
}

void RouteLogObserver::didRemove(const ObservedRoute *route, const ObservedRoute *)
{
    m_sink(QStringLiteral("ROTA remove ") + describe(route));
}

} // namespace kp
