import QtQuick
import Kalvoren

// How a screen moves between routes: it tells its host first (the signals), then moves the
// app's router unless the host routes by the signals itself (drivesRouter: false, as tests and
// embedding hosts do). One place, so every screen reports and routes the same way.
//   ScreenNavigator { id: navigator; objectName: "navigator" }
//   property alias drivesRouter: navigator.drivesRouter
//   onClicked: navigator.go("/home", undefined, true)
QtObject {
    id: navigator

    /// Moves the app's router; false leaves routing to whoever listens to the signals.
    property bool drivesRouter: true

    /// A route was opened (clearStack: every earlier route was removed).
    signal navigationRequested(string route, var argument, bool clearStack)
    /// The screen was left.
    signal backRequested()
    /// The screen's route was replaced by another (it leaves the history).
    signal replacementRequested(string route, var argument)

    /// Opens a route, clearing every earlier one when asked.
    function go(route, argument, clearStack) {
        navigator.navigationRequested(route, argument, clearStack)
        if (navigator.drivesRouter)
            clearStack ? Router.resetTo(route, argument) : Router.push(route, argument)
    }

    /// Replaces this screen's route by another, so back does not return to it.
    function replace(route, argument) {
        navigator.replacementRequested(route, argument)
        if (navigator.drivesRouter)
            Router.replace(route, argument)
    }

    /// Leaves the screen without asking (its own guard already answered).
    function leave() {
        navigator.backRequested()
        if (navigator.drivesRouter)
            Router.pop()
    }

    /// Leaves the screen the way the back action does: the router asks the top page's guard
    /// and never pops the last route.
    function back() {
        navigator.backRequested()
        if (navigator.drivesRouter)
            Router.back()
    }
}
