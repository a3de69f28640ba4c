import QtQuick
import Kalvoren

// Carries a sign-in holder's requests out on its screen: its messages in the snack bars, its
// navigation through the screen's navigator ("push", "replace" or "reset").
//   SignInStateLink { target: form; navigator: scaffold.navigator }
// The handlers live in a child Connections: Qt 6.4 runs the handlers of a file's root
// Connections in the context of the file that uses it, where this file's ids do not exist.
QtObject {
    id: link

    /// The sign-in holder whose requests are carried out.
    property QtObject target: null
    /// The screen's ScreenNavigator.
    property QtObject navigator: null

    readonly property Connections connections: Connections {
        target: link.target
        function onErrorShown(message) { SnackBars.showError(message) }
        function onSuccessShown(message) { SnackBars.showSuccess(message) }
        function onNavigationRequested(route, argument, mode) {
            const nav = link.navigator as ScreenNavigator
            if (!nav)
                return
            if (mode === "replace")
                nav.replace(route, argument)
            else
                nav.go(route, argument, mode === "reset")
        }
    }
}
