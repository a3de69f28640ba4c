import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A modal sheet from the bottom edge with a drag handle and rounded top corners. It answers
// once: the value given to finish(), or null when it is dragged away or tapped outside.
Drawer {
    id: sheet
    Material.accent: Theme.primary
    edge: Qt.BottomEdge
    modal: true
    dim: true
    width: parent ? parent.width : 400
    height: Math.min(contentColumn.implicitHeight + 56, (parent ? parent.height : 600) * maxShare)
    /// The largest share of the window's height the sheet takes.
    property real maxShare: 0.9
    default property alias content: contentColumn.data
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

    background: Rectangle {
        color: Theme.surface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 20; color: parent.color }
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 24
        contentHeight: contentColumn.implicitHeight + 16
        clip: true
        Column {
            id: contentColumn
            width: parent.width
            spacing: 4
        }
    }
    Rectangle {
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40; height: 4; radius: 2
        color: Theme.divider
    }
}
