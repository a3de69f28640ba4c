import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A modal dialog that answers once: the value given to finish(), or null when dismissed.
AppDialog {
    id: dialog
    Material.accent: Theme.accentStrong
    modal: true
    dim: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 440)
    padding: 24
    property bool done: false
    /// The control that takes the focus when the dialog opens; null for its first control.
    /// With the focus inside, Tab moves between its controls and Escape dismisses it.
    property Item initialFocus: null
    focus: true
    signal answered(var value)
    onOpened: {
        const first = dialog.initialFocus || dialog.contentItem.nextItemInFocusChain(true)
        let inside = false
        for (let p = first; p && !inside; p = p.parent)
            inside = p === dialog.contentItem
        if (inside)
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    function finish(value) {
        if (done)
            return
        done = true
        answered(value)
        close()
    }
    onClosed: if (!done) { done = true; answered(null) }
    background: Rectangle { radius: 16; color: Theme.surface }
}
