import QtQuick
import Kalvoren

// A magnifier drawn in grey, for search fields.
Item {
    id: root
    property color color: Theme.mutedText
    width: 16
    height: 16

    Rectangle {
        x: 0
        y: 0
        width: root.width * 0.72
        height: width
        radius: width / 2
        color: "transparent"
        border.color: root.color
        border.width: 2
    }
    Rectangle {
        width: 2
        height: root.width * 0.42
        radius: 1
        color: root.color
        x: root.width * 0.74
        y: root.height * 0.56
        rotation: -45
    }
}
