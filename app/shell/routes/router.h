#pragma once

// The app's navigator: one stack of routes (name and argument) that one QML StackView
// mirrors. Screens and services navigate by name:
//   C++:  Router::instance().push("/customers/detail", customerId);
//   QML:  Router.push("/customers/detail", customerId)   Router.back()   Router.resetTo("/")
// Each route is resolved through the route table when it is opened; observers hear every
// change. Back navigation first asks the top page's LeaveGuard, so unsaved input is never
// dropped without the user's answer.
//
// A page may answer the screen that opened it: push() hands back the new page's key, the page
// closes itself with pop(result), and pageClosed(key, result) tells the opener. A page that
// leaves any other way (back, replaced, cleared) closes with no result.
//   QML:  addKey = Router.push("/products/add")
//         Connections { target: Router; function onPageClosed(key, result) { ... } }

#include "shell/routes/route_observer.h"
#include "shell/routes/route_table.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QJSEngine;
class QQmlEngine;

namespace kp {

class Router;

/// A page's unsaved-changes guard. While active, back navigation does not take the page
/// away but emits leaveRequested; the page asks the user and calls leave() when they agree.
///   LeaveGuard { active: form.dirty; onLeaveRequested: discardDialog.open() }
/// A guard attaches itself to the route on top of the stack when it is created; back asks the
/// latest active guard of that route, so a screen inside a page never hides the page's own.
class LeaveGuard : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The page holds input that leaving would drop.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit LeaveGuard(QObject *parent = nullptr)
        : QObject(parent)
    { }
    bool active() const { return m_active; }
    void setActive(bool active);

    /// The user agreed to leave: the guarded page is closed.
    Q_INVOKABLE void leave();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void activeChanged();
    /// Back navigation was asked while active.
    void leaveRequested();

private:
    bool m_active = false;
};

class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Number of routes on the stack.
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    /// Name of the route on top; empty when the stack is empty.
    Q_PROPERTY(QString currentName READ currentName NOTIFY stackChanged)
    /// Start-up has handed over to a real route (a first route other than "/splash" is
    /// shown); held actions wait for it. Turns true once and never back.
    Q_PROPERTY(bool navigatorReady READ navigatorReady NOTIFY navigatorReadyChanged)

public:
    /// A separate navigator (tests); the app uses instance(). Not default-constructible, so
    /// QML takes the app's navigator through create().
    explicit Router(QObject *parent);
    ~Router() override;

    /// The app's navigator.
    static Router &instance();
    static Router *create(QQmlEngine *, QJSEngine *engine);
    /// The app's navigator once a view shows it; null before.
    static Router *currentNavigator();

    int depth() const { return int(m_stack.size()); }
    QString currentName() const;
    /// Whether a route of this name is anywhere on the stack.
    bool hasRoute(const QString &name) const;
    bool navigatorReady() const { return m_ready; }

    /// Opens a route on top; answers the new page's key, which pageClosed names when it goes.
    Q_INVOKABLE quint64 push(const QString &name, const QVariant &argument = {});
    /// Replaces the top route; the old one leaves the history.
    Q_INVOKABLE void replace(const QString &name, const QVariant &argument = {});
    /// Clears the stack and opens the route alone.
    Q_INVOKABLE void resetTo(const QString &name, const QVariant &argument = {});
    /// The user's back action: asks the top page's guard first (also on the last route);
    /// closes the top route when no guard holds it. The last route is never closed. True when
    /// a route was closed.
    Q_INVOKABLE bool back();
    /// Closes the top route without asking (error pages, a guard's leave()), handing the
    /// result to whoever opened it; no result (an invalid value) means dismissed.
    Q_INVOKABLE void pop(const QVariant &result = {});

    /// The pages on the stack, bottom first, in the form RoutePage reads: the route plan's
    /// map plus key, component (the QML component to show, empty when not built) and url.
    Q_INVOKABLE QVariantList pages() const;
    /// The routes whose screen is built and opens without an argument, in table order
    /// (without "/splash" and "/home").
    Q_INVOKABLE QStringList builtRoutes() const;
    /// The module URL of a built screen component; empty when it is not built.
    Q_INVOKABLE QUrl screenUrl(const QString &screen) const;
    /// Shows a text in the navigator's message area for the given time.
    Q_INVOKABLE void showMessage(const QString &text, int durationMs);

    /// Attaches a guard to the top route (LeaveGuard does this by itself).
    void attachGuard(LeaveGuard *guard);
    /// Closes the route that the guard belongs to, when it is the top one.
    void leaveGuarded(LeaveGuard *guard);

    /// Observers are called in the order added; the router does not own them.
    void addObserver(RouteObserver *observer);
    void removeObserver(RouteObserver *observer);

    /// A view shows this navigator from now on.
    Q_INVOKABLE void attachView();

Q_SIGNALS:
    void pushed(const QVariantMap &page);
    void popped();
    /// The page with this key left the stack, with its result (invalid when it gave none).
    void pageClosed(quint64 key, const QVariant &result);
    void replaced(const QVariantMap &page);
    void reset(const QVariantMap &page);
    void stackChanged();
    void navigatorReadyChanged();
    void messageShown(const QString &text, int durationMs);

private:
    struct Entry
    {
        quint64 key;
        ObservedRoute route;
        QVariant argument;
        RoutePlan plan;
        /// The page's guards in the order they were made: a page and the screens it holds
        /// (the home's tab screens) may each keep one.
        QList<QPointer<LeaveGuard>> guards;
    };
    Entry makeEntry(const QString &name, const QVariant &argument);
    QVariantMap pageOf(const Entry &entry) const;
    const ObservedRoute *routeAt(qsizetype index) const;
    void afterChange();

    std::vector<Entry> m_stack;
    std::vector<RouteObserver *> m_observers;
    quint64 m_nextKey = 1;
    bool m_ready = false;
    bool m_readyQueued = false;
    bool m_viewAttached = false;
};

} // namespace kp
