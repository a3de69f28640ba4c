#pragma once

// Observers of the navigator's page stack. The router reports every change to each observer
// it holds, in the order they were added: the analytics observer turns the page that comes
// into view into a screen name, the log observer writes one "ROTA …" line per change.

#include <QString>

#include <functional>
#include <optional>

namespace kp {

/// A route as observers see it: its name, which may be absent, and its type's name.
struct ObservedRoute
{
    std::optional<QString> name;
    QString typeName = QStringLiteral("PageRoute");
};

class RouteObserver
{
public:
    virtual ~RouteObserver() = default;
    /// A route was pushed on top of previous.
    virtual void didPush(const ObservedRoute *route, const ObservedRoute *previous) = 0;
    /// route left; previous comes back into view.
    virtual void didPop(const ObservedRoute *route, const ObservedRoute *previous) = 0;
    virtual void didReplace(const ObservedRoute *newRoute, const ObservedRoute *oldRoute) = 0;
    /// route was removed; previous lay below it.
    virtual void didRemove(const ObservedRoute *route, const ObservedRoute *previous) = 0;
};

/// The analytics screen name of a route name: cut at "?" and "#", split at "/", drop empty
/// and all-digit parts, replace every character other than A-Z, a-z, 0-9, "_" and "-" by "_",
/// lower-case, join with "_"; "welcome" when nothing is left. "/" → "welcome",
/// "/customers/detail" → "customers_detail".
QString screenName(const QString &routeName);

/// Tracks the page that comes into view: pushed, popped back to, or the replacement.
class AnalyticsRouteObserver : public RouteObserver
{
public:
    using Tracker = std::function<void(const QString &screen)>;
    explicit AnalyticsRouteObserver(Tracker trackScreen)
        : m_track(std::move(trackScreen))
    { }
    void didPush(const ObservedRoute *route, const ObservedRoute *) override { track(route); }
    void didPop(const ObservedRoute *, const ObservedRoute *previous) override { track(previous); }
    void didReplace(const ObservedRoute *newRoute, const ObservedRoute *) override
    {
        track(newRoute);
    }
    void didRemove(const ObservedRoute *, const ObservedRoute *) override { }

private:
    void track(const ObservedRoute *route);
    Tracker m_track;
};

/// Composes "ROTA push <route> (önceki <below>)", "ROTA pop <left> → <back>",
/// "ROTA replace <old> → <new>" and "ROTA remove <route>"; a route is written as its name,
/// or its type's name when it has none, an absent one as "∅".
class RouteLogObserver : public RouteObserver
{
public:
    using Sink = std::function<void(const QString &line)>;
    /// By default the lines go to the app's (silent) log.
    explicit RouteLogObserver(Sink sink = {});
    void didPush(const ObservedRoute *route, const ObservedRoute *previous) override;
    void didPop(const ObservedRoute *route, const ObservedRoute *previous) override;
    void didReplace(const ObservedRoute *newRoute, const ObservedRoute *oldRoute) override;
    void didRemove(const ObservedRoute *route, const ObservedRoute *previous) override;

    static QString describe(const ObservedRoute *route);

private:
    Sink m_sink;
};

} // namespace kp
