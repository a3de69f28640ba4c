import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A modal dialog that answers once: the value given to finish(), or null when dismissed.
Dialog {
    id: dialog
    Material.accent: Theme.primary
    modal: true
    dim: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 440)
    padding: 24
    property bool done: false
    signal answered(var value)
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
