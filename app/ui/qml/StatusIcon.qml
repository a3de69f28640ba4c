import QtQuick
import Kalvoren

// A round status icon drawn without an icon font: "!" for errors, a lock for closed parts.
Item {
    id: root
    property int size: 64
    property color color: Theme.danger
    /// "error" or "lock"
    property string kind: "error"

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: root.color
        border.width: Math.max(2, root.size / 12)
    }
    Text {
        visible: root.kind === "error"
        anchors.centerIn: parent
        text: "!"
        color: root.color
        font.pixelSize: root.size * 0.6
        font.bold: true
    }
    Item {
        visible: root.kind === "lock"
        anchors.centerIn: parent
        width: root.size * 0.42
        height: root.size * 0.5
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            width: parent.width * 0.7
            height: parent.height * 0.55
            radius: width / 2
            color: "transparent"
            border.color: root.color
            border.width: Math.max(2, root.size / 16)
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * 0.55
            radius: 3
            color: root.color
        }
    }
}
