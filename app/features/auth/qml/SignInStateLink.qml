import QtQuick
import Kalvoren

// Carries a sign-in holder's requests out on its screen: its messages in the snack bars, its
// navigation through the screen's navigator ("push", "replace" or "reset").
//   SignInStateLink { target: form; navigator: scaffold.navigator }
Connections {
    id: link

    /// The screen's ScreenNavigator.
    property QtObject navigator: null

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
