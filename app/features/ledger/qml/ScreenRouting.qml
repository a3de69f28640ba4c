import QtQuick
import Kalvoren

// Carries a screen holder's navigation requests to the router. An embedded screen (a page
// opened over another screen to answer its question) hands its result to `closed` instead
// of leaving the route. A page this screen opened answers through `returned` when it closes.
//   ScreenRouting { holder: form; embedded: root.embedded; onClosed: r => root.finished(r) }
//   ScreenRouting { holder: list; onReturned: (route, result) => list.routeClosed(route, result) }
QtObject {
    id: routing
    property QtObject holder
    property bool embedded: false
    /// The pages opened from here that have not closed yet: router key → route name.
    property var opened: ({})

    /// The screen closed itself with this result.
    signal closed(var result)
    /// A page opened from this screen closed with this result (undefined when dismissed).
    signal returned(string route, var result)

    property Connections links: Connections {
        target: routing.holder
        function onNavigate(route, argument) {
            const key = Router.push(route, argument)
            routing.opened[String(key)] = route
        }
        function onReplaceRoute(route, argument) { Router.replace(route, argument) }
        function onCloseRequested(result) {
            routing.closed(result)
            if (!routing.embedded)
                Router.pop(result)
        }
    }
    property Connections answers: Connections {
        target: Router
        function onPageClosed(key, result) {
            const route = routing.opened[String(key)]
            if (route === undefined)
                return
            delete routing.opened[String(key)]
            routing.returned(route, result)
        }
    }
}
