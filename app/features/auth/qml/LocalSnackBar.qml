import QtQuick
import QtQuick.Controls

// One floating message at the bottom of a screen: errors in red, successes in green. A new
// message replaces the shown one.
Rectangle {
    id: root
    property alias text: label.text
    property bool isError: true

    /// Shows the text for the given time (3 s unless told otherwise).
    function show(message, error, durationMs) {
        label.text = message
        root.isError = error === undefined ? true : error
        hideTimer.interval = durationMs || 3000
        root.visible = true
        hideTimer.restart()
    }

    visible: false
    z: 100
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 32, label.implicitWidth + 48)
    height: label.implicitHeight + 28
    radius: 8
    color: isError ? AccountStyle.error : AccountStyle.success

    Label {
        id: label
        objectName: "snackText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.parent.width - 80)
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 15
    }
    Timer {
        id: hideTimer
        onTriggered: root.visible = false
    }
}
