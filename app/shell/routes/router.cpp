/*
 * Holds the navigator's stack and reports each change to the observers, to the view and to the
 * pages that opened others. makeEntry resolves a name through the route table once, and pageOf
 * turns the entry into the map QML reads, looking the component up at each call. The changing
 * methods keep one order: stack, observers, their own signal, afterChange and, where a page left,
 * pageClosed. Guards are kept with their route's entry; back() consults them, while pop() closes
 * without asking.
 */
#include "shell/routes/router.h"

#include "shell/routes/screen_catalogue.h"

#include <QJSEngine>
#include <QJSValue>
#include <QTimer>

#include <algorithm>

namespace kp {

namespace {
/// Values from QML arrive as script values; routes read plain values.
QVariant plainArgument(const QVariant &argument)
{
    if (argument.metaType() == QMetaType::fromType<QJSValue>())
        return argument.value<QJSValue>().toVariant();
    return argument;
}
} // namespace

void LeaveGuard::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

void LeaveGuard::leave()
{
    Router::instance().leaveGuarded(this);
}

void LeaveGuard::componentComplete()
{
    // The entry must already be on top here. push() stores it before emitting pushed, so a page
    // built in answer to that signal finds its own route.
    Router::instance().attachGuard(this);
}

Router::Router(QObject *parent)
    : QObject(parent)
{ }

Router::~Router() = default;

Router &Router::instance()
{
    // Made on first use and never deleted, so it outlasts the QML engine.
    static Router *router = new Router(nullptr);
    return *router;
}

Router *Router::create(QQmlEngine *, QJSEngine *engine)
{
    Router &r = instance();
    // Without this the engine would own the singleton that create() returns and delete it at
    // shutdown.
    engine->setObjectOwnership(&r, QJSEngine::CppOwnership);
    return &r;
}

Router *Router::currentNavigator()
{
    Router &r = instance();
    return r.m_viewAttached ? &r : nullptr;
}

QString Router::currentName() const
{
    return m_stack.empty() ? QString() : m_stack.back().route.name.value_or(QString());
}

bool Router::hasRoute(const QString &name) const
{
    return std::any_of(
        m_stack.begin(), m_stack.end(), [&](const Entry &e) { return e.route.name == name; });
}

Router::Entry Router::makeEntry(const QString &name, const QVariant &argument)
{
    // Unwrapped first, so the table and the stored argument see the same plain value. Keys count
    // up from 1 and are not reused.
    const QVariant plain = plainArgument(argument);
    return Entry { m_nextKey++, ObservedRoute { name }, plain, routeTable(name, plain), {} };
}

QVariantMap Router::pageOf(const Entry &entry) const
{
    QVariantMap page = entry.plan.toVariant();
    page.insert(QStringLiteral("key"), entry.key);
    const auto component = entry.plan.kind == RouteKind::screen
        ? ScreenCatalogue::componentFor(entry.plan.screen)
        : std::nullopt;
    page.insert(QStringLiteral("component"), component.value_or(QString()));
    page.insert(QStringLiteral("url"), component ? ScreenCatalogue::urlOf(*component) : QUrl());
    return page;
}

const ObservedRoute *Router::routeAt(qsizetype index) const
{
    // The first push asks for index -1 as the previous route and gets null.
    if (index < 0 || index >= qsizetype(m_stack.size()))
        return nullptr;
    return &m_stack[size_t(index)].route;
}

quint64 Router::push(const QString &name, const QVariant &argument)
{
    m_stack.push_back(makeEntry(name, argument));
    // Taken before observers and slots run, since one of them may open another route on top.
    const quint64 key = m_stack.back().key;
    const qsizetype top = qsizetype(m_stack.size()) - 1;
    for (RouteObserver *o : m_observers)
        o->didPush(routeAt(top), routeAt(top - 1));
    emit pushed(pageOf(m_stack.back()));
    afterChange();
    return key;
}

void Router::replace(const QString &name, const QVariant &argument)
{
    if (m_stack.empty()) {
        push(name, argument);
        return;
    }
    // A copy, because the next line overwrites the slot that observers still need to see as the
    // old route.
    const Entry old = m_stack.back();
    m_stack.back() = makeEntry(name, argument);
    for (RouteObserver *o : m_observers)
        o->didReplace(&m_stack.back().route, &old.route);
    emit replaced(pageOf(m_stack.back()));
    afterChange();
    emit pageClosed(old.key, QVariant());
}

void Router::resetTo(const QString &name, const QVariant &argument)
{
    std::vector<Entry> removed;
    removed.swap(m_stack);
    m_stack.push_back(makeEntry(name, argument));
    const ObservedRoute *previous = removed.empty() ? nullptr : &removed.back().route;
    for (RouteObserver *o : m_observers)
        o->didPush(&m_stack.back().route, previous);
    // Top first: for A, B, C the calls are (C, B), (B, A), (A, null).
    for (qsizetype i = qsizetype(removed.size()) - 1; i >= 0; --i)
        for (RouteObserver *o : m_observers)
            o->didRemove(
                &removed[size_t(i)].route, i > 0 ? &removed[size_t(i - 1)].route : nullptr);
    emit reset(pageOf(m_stack.back()));
    afterChange();
    for (qsizetype i = qsizetype(removed.size()) - 1; i >= 0; --i)
        emit pageClosed(removed[size_t(i)].key, QVariant());
}

bool Router::back()
{
    // The guard is asked on the last route too: a page there may take back for itself (the
    // home returns to its first tab) even though nothing would be closed.
    if (!m_stack.empty()) {
        // Newest first, skipping destroyed and inactive guards. The return right after the signal
        // matters: a slot may call leave() at once, which removes the entry holding this list.
        const auto &guards = m_stack.back().guards;
        for (auto it = guards.crbegin(); it != guards.crend(); ++it) {
            if (*it && (*it)->active()) {
                emit(*it)->leaveRequested();
                return false;
            }
        }
    }
    if (m_stack.size() <= 1)
        return false;
    pop();
    return true;
}

void Router::pop(const QVariant &result)
{
    if (m_stack.size() <= 1)
        return;
    const Entry left = m_stack.back();
    m_stack.pop_back();
    for (RouteObserver *o : m_observers)
        o->didPop(&left.route, &m_stack.back().route);
    emit popped();
    afterChange();
    emit pageClosed(left.key, plainArgument(result));
}

QVariantList Router::pages() const
{
    QVariantList list;
    for (const Entry &e : m_stack)
        list << pageOf(e);
    return list;
}

QStringList Router::builtRoutes() const
{
    QStringList routes;
    for (const QString &name : routeNames()) {
        if (name == QLatin1String("/splash") || name == QLatin1String("/home"))
            continue;
        // Resolved without an argument, so a route that then yields an error page is left out.
        const RoutePlan plan = routeTable(name);
        if (plan.kind == RouteKind::screen && ScreenCatalogue::isBuilt(plan.screen))
            routes << name;
    }
    return routes;
}

QUrl Router::screenUrl(const QString &screen) const
{
    return ScreenCatalogue::isBuilt(screen) ? ScreenCatalogue::urlOf(screen) : QUrl();
}

void Router::showMessage(const QString &text, int durationMs)
{
    emit messageShown(text, durationMs);
}

void Router::attachGuard(LeaveGuard *guard)
{
    if (m_stack.empty())
        return;
    auto &guards = m_stack.back().guards;
    // Drops destroyed guards, so a long-lived page whose inner screens come and go does not
    // collect them.
    guards.removeAll(nullptr);
    guards.append(guard);
}

void Router::leaveGuarded(LeaveGuard *guard)
{
    // A late answer for a page that is no longer on top closes nothing.
    if (!m_stack.empty() && m_stack.back().guards.contains(guard))
        pop();
}

void Router::addObserver(RouteObserver *observer)
{
    m_observers.push_back(observer);
}

void Router::removeObserver(RouteObserver *observer)
{
    // Removes every entry of an observer that was added more than once.
    m_observers.erase(
        std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Router::attachView()
{
    m_viewAttached = true;
}

void Router::afterChange()
{
    emit stackChanged();
    // m_readyQueued covers the time until the timer fires: two pushes in one event-loop turn still
    // queue one signal.
    if (m_ready || m_readyQueued || m_stack.empty()
        || m_stack.back().route.name == QStringLiteral("/splash"))
        return;
    // Held actions may navigate as soon as the first real page is up: after this frame.
    m_readyQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_ready = true;
        emit navigatorReadyChanged();
    });
}

} // namespace kp
