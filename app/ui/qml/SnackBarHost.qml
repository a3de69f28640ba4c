import QtQuick
import QtQuick.Controls
import Kalvoren

// The one place snack bars appear: put it once over the whole window (the root view does),
// above the pages. It shows what SnackBars holds: one message at a time, 3 s each, floating
// 16 px above the bottom edge.
Item {
    id: host
    anchors.fill: parent
    z: 1000

    /// The theme's error colour and default snack-bar colour.
    property color errorColor: Theme.dangerFill
    property color defaultColor: Theme.inverseSurface
    readonly property color successColor: Theme.successFill

    function backgroundFor(kind) {
        switch (kind) {
        case SnackBars.Error: return errorColor
        case SnackBars.Success: return successColor
        case SnackBars.Custom: return SnackBars.customColor
        default: return defaultColor
        }
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        visible: SnackBars.visible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: Math.max(48, label.implicitHeight + 28)
        radius: 8
        color: host.backgroundFor(SnackBars.kind)

        Label {
            id: label
            objectName: "snackBarText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: SnackBars.message
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        // A new message slides in, so a replaced one is noticed.
        NumberAnimation on anchors.bottomMargin {
            id: entry
            from: 0
            to: 16
            duration: 150
        }
        Connections {
            target: SnackBars
            function onShown() { entry.restart() }
        }
    }
}
