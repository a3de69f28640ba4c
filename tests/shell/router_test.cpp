/*
 * Checks how route names become screen names, what route observers hear, and how the router keeps
 * its stack of pages. Each router test builds its own Router, moves it with push, replace, pop,
 * back and resetTo, then compares what observers or signal spies recorded. Recorders share one
 * list, so the comparison covers the order between observers as well as the order of events. The
 * built-screen list is set through a static call and outlives a single router, so the test that
 * changes it clears it again at its end. Readiness is announced from the event loop, which is why
 * that test processes events between its steps.
 */
#include "shell/routes/route_observer.h"
#include "shell/routes/router.h"
#include "shell/routes/screen_catalogue.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// Records what observers hear, in one list for every observer.
class Recorder : public RouteObserver
{
public:
    // Keeps a reference to the caller's list, so the list has to outlive the recorder. The tag
    // tells apart recorders that write to the same list.
    Recorder(QStringList &out, QString tag)
        : m_out(out)
        , m_tag(std::move(tag))
    { }
    void didPush(const ObservedRoute *r, const ObservedRoute *p) override { add("push", r, p); }
    void didPop(const ObservedRoute *r, const ObservedRoute *p) override { add("pop", r, p); }
    // The first route is the new one and the second the one it replaces, so replacing /splash by
    // /home is recorded as "replace /home /splash". The log observer prints the same pair the
    // other way round, old before new.
    void didReplace(const ObservedRoute *r, const ObservedRoute *p) override
    {
        add("replace", r, p);
    }
    void didRemove(const ObservedRoute *r, const ObservedRoute *p) override { add("remove", r, p); }

private:
    // Builds one line from the tag, the event and both routes in the order they were passed. A
    // null route is described as ∅, so a push onto an empty stack under tag A reads "A push
    // /splash ∅".
    void add(const char *what, const ObservedRoute *a, const ObservedRoute *b)
    {
        m_out << m_tag + QLatin1Char(' ') + QString::fromLatin1(what) + QLatin1Char(' ')
                + RouteLogObserver::describe(a) + QLatin1Char(' ') + RouteLogObserver::describe(b);
    }
    QStringList &m_out;
    QString m_tag;
};

} // namespace

// The rows pin the rules for a screen name: the query and fragment are cut off, segments made only
// of digits are dropped, letters become lower case and the rest are joined with underscores. So
// /customers/42/detail gives customers_detail, and //123// has nothing left and falls back to
// welcome.
TEST(ScreenName, FromRouteNames)
{
    // Each character outside the accepted set becomes one underscore, counted by character and not
    // by UTF-8 byte: the ü and ş in müşteri take two bytes each, yet give two underscores and not
    // four. A hyphen is kept.
    const std::pair<const char *, const char *> cases[] = {
        { "/", "welcome" },
        { "", "welcome" },
        { "/customers/detail", "customers_detail" },
        { "/reports/bugunu-kapat", "reports_bugunu-kapat" },
        { "/customers/42/detail", "customers_detail" },
        { "/Customers?x=1#top", "customers" },
        { "/find#results", "find" },
        { "/müşteri", "m__teri" },
        { "/a b/C.D", "a_b_c_d" },
        { "//123//", "welcome" },
    };
    // The raw name is added to the failure message, because the loop would otherwise not tell
    // which row failed.
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(screenName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST(RouteObservers, LogLinesAndTrackedScreens)
{
    QStringList lines;
    QStringList tracked;
    RouteLogObserver log([&](const QString &l) { lines << l; });
    AnalyticsRouteObserver analytics([&](const QString &s) { tracked << s; });
    const ObservedRoute home { QStringLiteral("/home") };
    const ObservedRoute detail { QStringLiteral("/customers/detail") };
    // A route without a name: the log falls back to its type name, while analytics ignores it.
    const ObservedRoute dialog { std::nullopt, QStringLiteral("DialogRoute") };
    // The name is present but empty, which differs from having none: the log prints the empty name
    // instead of falling back to a type, and nothing is tracked.
    const ObservedRoute empty { QString() };

    // Both observers get the same seven calls, so the two lists can be compared with one script.
    // Analytics tracks the first four: push /home, push the detail page, pop back to /home, and
    // replace by the detail page.
    for (RouteObserver *o : std::initializer_list<RouteObserver *> { &log, &analytics }) {
        o->didPush(&home, nullptr);
        o->didPush(&detail, &home);
        o->didPop(&detail, &home);
        o->didReplace(&detail, &home);
        o->didRemove(&home, nullptr);
        o->didPush(&dialog, &detail);
        o->didPush(&empty, &detail);
    }
    EXPECT_EQ(lines,
        QStringList({
            "ROTA push /home (önceki ∅)",
            "ROTA push /customers/detail (önceki /home)",
            "ROTA pop /customers/detail → /home",
            "ROTA replace /home → /customers/detail",
            "ROTA remove /home",
            "ROTA push DialogRoute (önceki /customers/detail)",
            "ROTA push  (önceki /customers/detail)",
        }));
    // Popping back tracks the page that comes back; removals and unnamed routes track nothing.
    EXPECT_EQ(tracked, QStringList({ "home", "customers_detail", "home", "customers_detail" }));
}

// Eight events reach two observers, which makes sixteen lines. For each event A is told before B,
// in the order they were added.
TEST(RouterTest, StackOperationsReachObserversInOrder)
{
    Router router(nullptr);
    QStringList heard;
    Recorder first(heard, QStringLiteral("A"));
    Recorder second(heard, QStringLiteral("B"));
    router.addObserver(&first);
    router.addObserver(&second);

    // With an empty stack there is nothing to remove, so a reset is heard as a plain push without
    // a previous route.
    router.resetTo(QStringLiteral("/splash"));
    router.replace(QStringLiteral("/home"));
    router.push(QStringLiteral("/customers/detail"), QStringLiteral("c-1"));
    EXPECT_EQ(router.depth(), 2);
    EXPECT_EQ(router.currentName(), QStringLiteral("/customers/detail"));
    EXPECT_TRUE(router.back());
    router.push(QStringLiteral("/customers"));
    // The new route is pushed on top first, with /customers as its previous one, and only then are
    // the old routes removed from the top down. Each removal names the route below it, so /home,
    // the lowest, is paired with ∅.
    router.resetTo(QStringLiteral("/login"));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_FALSE(router.back()); // the last route stays
    // Popping the last route is ignored just as back() is: the depth stays 1 and the expected list
    // has no line for it.
    router.pop();
    EXPECT_EQ(router.depth(), 1);

    EXPECT_EQ(heard,
        QStringList({
            "A push /splash ∅",
            "B push /splash ∅",
            "A replace /home /splash",
            "B replace /home /splash",
            "A push /customers/detail /home",
            "B push /customers/detail /home",
            "A pop /customers/detail /home",
            "B pop /customers/detail /home",
            "A push /customers /home",
            "B push /customers /home",
            "A push /login /customers",
            "B push /login /customers",
            "A remove /customers /home",
            "B remove /customers /home",
            "A remove /home ∅",
            "B remove /home ∅",
        }));
}

TEST(RouterTest, PagesCarryTheResolvedRoute)
{
    // Fixes which screens count as built, so the result does not depend on which screens the
    // application really has.
    ScreenCatalogue::setBuiltForTesting(
        QStringList { QStringLiteral("CustomerDetailScreen"), QStringLiteral("HomeScreen") });
    Router router(nullptr);
    // The signal's only inspected argument is the page as a map, which is what the checks below
    // read.
    QSignalSpy pushed(&router, &Router::pushed);
    // The bare argument ends up in the inputs under the name the screen expects, here customerId,
    // and the component name also decides the QML url.
    router.push(QStringLiteral("/customers/detail"), QStringLiteral("c-7"));
    // The same route without its id still pushes a page, but one of the error kind that carries
    // the text to show.
    router.push(QStringLiteral("/customers/detail"));
    router.push(QStringLiteral("/orders/detail"), QStringLiteral("o-1"));
    router.push(QStringLiteral("/home"));
    ASSERT_EQ(pushed.count(), 4);

    const QVariantMap built = pushed.at(0).at(0).toMap();
    EXPECT_EQ(built.value("component").toString(), QStringLiteral("CustomerDetailScreen"));
    EXPECT_EQ(built.value("inputs").toMap().value("customerId").toString(), QStringLiteral("c-7"));
    EXPECT_EQ(
        built.value("url").toUrl(), QUrl(QStringLiteral("qrc:/Kalvoren/CustomerDetailScreen.qml")));
    const QVariantMap missing = pushed.at(1).at(0).toMap();
    EXPECT_EQ(missing.value("kind").toString(), QStringLiteral("error"));
    EXPECT_EQ(missing.value("pageText").toString(), QStringLiteral("Geçersiz müşteri ID"));
    // Not built yet: no component, so the view shows the plain page with the name.
    const QVariantMap pending = pushed.at(2).at(0).toMap();
    EXPECT_EQ(pending.value("component").toString(), QString());
    EXPECT_EQ(pending.value("name").toString(), QStringLiteral("/orders/detail"));
    // The home route shows the home screen like any other built screen.
    EXPECT_EQ(
        pushed.at(3).at(0).toMap().value("component").toString(), QStringLiteral("HomeScreen"));
    // The error page and the page without a component stay on the stack like the others.
    EXPECT_EQ(router.pages().size(), 4);

    ScreenCatalogue::setBuiltForTesting(
        QStringList { QStringLiteral("CustomerListScreen"), QStringLiteral("CustomerDetailScreen"),
            QStringLiteral("SplashScreen"), QStringLiteral("ReportsScreen") });
    // Built screens that open without an argument; never the splash nor home itself.
    EXPECT_EQ(router.builtRoutes(), QStringList({ "/customers", "/reports" }));
    ScreenCatalogue::setBuiltForTesting(std::nullopt);
}

// A guard can hold back the page it is attached to. While inactive it lets back() through; while
// active, back() returns false, leaves the stack alone and emits leaveRequested once.
TEST(RouterTest, BackAsksTheLeaveGuardFirst)
{
    Router router(nullptr);
    router.resetTo(QStringLiteral("/home"));
    router.push(QStringLiteral("/customers/add"));
    LeaveGuard guard;
    router.attachGuard(&guard);
    QSignalSpy asked(&guard, &LeaveGuard::leaveRequested);

    EXPECT_TRUE(router.back()); // an inactive guard lets the page go
    EXPECT_EQ(router.depth(), 1);

    router.push(QStringLiteral("/customers/add"));
    // Attached anew, because the page it was attached to has been closed by the back() above.
    router.attachGuard(&guard);
    guard.setActive(true);
    EXPECT_FALSE(router.back());
    EXPECT_EQ(router.depth(), 2);
    EXPECT_EQ(asked.count(), 1);
    // Closes the page although the guard is still active, so the caller must have the user's
    // consent before calling it.
    router.leaveGuarded(&guard); // the user agreed to drop the input
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.currentName(), QStringLiteral("/home"));
}

// The splash does not count as a real route. Once ready, the router stays ready: going back to
// /splash and on to /home emits no second change.
TEST(RouterTest, NavigatorReadyOnceAfterTheFirstRealRoute)
{
    Router router(nullptr);
    QSignalSpy ready(&router, &Router::navigatorReadyChanged);
    router.resetTo(QStringLiteral("/splash"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(router.navigatorReady());
    router.replace(QStringLiteral("/"));
    EXPECT_FALSE(router.navigatorReady()); // after the frame, not during the change
    QCoreApplication::processEvents();
    EXPECT_TRUE(router.navigatorReady());
    router.resetTo(QStringLiteral("/splash"));
    router.push(QStringLiteral("/home"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(router.navigatorReady());
}

// push() returns a key for that one page, and pageClosed later carries the same key with the
// answer. An opener can therefore match the answer to its own page, whichever way the page was
// closed.
TEST(RouterTest, APageAnswersTheScreenThatOpenedIt)
{
    Router router(nullptr);
    router.push(QStringLiteral("/home"));
    QSignalSpy closed(&router, &Router::pageClosed);

    // Saved: the page closes itself with its answer, named by the key its push returned.
    const quint64 add = router.push(QStringLiteral("/products/add"));
    router.pop(QStringLiteral("p-42"));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).value<quint64>(), add);
    EXPECT_EQ(closed.at(0).at(1).toString(), QStringLiteral("p-42"));

    // Dismissed by the back action, replaced or cleared away: closed without an answer.
    const quint64 backed = router.push(QStringLiteral("/products/add"));
    router.back();
    const quint64 replaced = router.push(QStringLiteral("/products/add"));
    router.replace(QStringLiteral("/products"));
    const quint64 cleared = router.push(QStringLiteral("/products/add"));
    router.resetTo(QStringLiteral("/home"));
    // The clearing closes the top page first, then the ones below it (the list and home).
    ASSERT_EQ(closed.count(), 6);
    // Pairs a position in the recorded signals with the key expected there. Position 0 is the
    // saved page; 4 and 5 are the list and home, closed by the last reset.
    const std::pair<int, quint64> quiet[] = { { 1, backed }, { 2, replaced }, { 3, cleared } };
    for (const auto &[at, key] : quiet) {
        EXPECT_EQ(closed.at(at).at(0).value<quint64>(), key) << at;
        // An invalid variant means there was no answer, which differs from a valid but empty one.
        EXPECT_FALSE(closed.at(at).at(1).isValid()) << at;
    }
    // The same route pushed twice gets two keys, so a late answer cannot be taken for that of
    // another visit.
    EXPECT_NE(add, backed);
}
