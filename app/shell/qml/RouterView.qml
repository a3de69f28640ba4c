import QtQuick
import Kalvoren
import QtQuick.Controls

// The one StackView the Router drives: each route on the Router's stack is one RoutePage.
// Back (the platform's back key, Alt+Left, Esc) goes through Router.back(), which asks the
// page's unsaved-changes guard first.
StackView {
    id: stack
    property bool synced: false

    Component {
        id: routePage
        RoutePage {}
    }

    Connections {
        target: Router
        enabled: stack.synced
        function onPushed(page) { stack.push(routePage, { "page": page }) }
        function onPopped() { stack.pop() }
        function onReplaced(page) { stack.replace(routePage, { "page": page }) }
        function onReset(page) {
            stack.clear()
            stack.push(routePage, { "page": page }, StackView.Immediate)
        }
    }

    Shortcut {
        // Qt 6.4's linter does not resolve the StandardKey enum QtQuick exports.
        sequences: [StandardKey.Back, "Alt+Left", "Esc"] // qmllint disable unqualified
        onActivated: Router.back()
    }

    Component.onCompleted: {
        Router.attachView()
        const pages = Router.pages()
        for (let i = 0; i < pages.length; ++i)
            stack.push(routePage, { "page": pages[i] }, StackView.Immediate)
        stack.synced = true
    }
}
