import QtQuick
import Kalvoren
import QtQuick.Controls

// The navigator's message area: a text the Router shows for a given time.
Item {
    id: root
    height: bubble.visible ? bubble.height + 32 : 0

    Rectangle {
        id: bubble
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(root.width - 32, label.implicitWidth + 32)
        height: label.implicitHeight + 24
        radius: 8
        color: Theme.inverseSurface

        Label {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 64)
            wrapMode: Text.Wrap
            color: Theme.onInverseSurface
        }
    }

    Timer {
        id: hide
        onTriggered: bubble.visible = false
    }

    Connections {
        target: Router
        function onMessageShown(text, durationMs) {
            label.text = text
            bubble.visible = true
            hide.interval = durationMs
            hide.restart()
        }
    }
}
