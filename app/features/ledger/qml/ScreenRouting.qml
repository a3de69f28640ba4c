import QtQuick
import Kalvoren

// Carries a screen holder's navigation requests to the router. An embedded screen (a page
// opened over another screen to answer its question) hands its result to `closed` instead
// of leaving the route.
//   ScreenRouting { holder: form; embedded: root.embedded; onClosed: r => root.finished(r) }
QtObject {
    id: routing
    property QtObject holder
    property bool embedded: false

    /// The screen closed itself with this result.
    signal closed(var result)

    property Connections links: Connections {
        target: routing.holder
        function onNavigate(route, argument) { Router.push(route, argument) }
        function onReplaceRoute(route, argument) { Router.replace(route, argument) }
        function onCloseRequested(result) {
            routing.closed(result)
            if (!routing.embedded)
                Router.pop()
        }
    }
}
