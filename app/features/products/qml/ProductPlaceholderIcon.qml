import QtQuick
import QtQuick.Shapes
import Kalvoren

// The picture of a product without a photo: a simple parcel drawn in grey.
Item {
    id: root
    property color color: Theme.hintText
    implicitWidth: 28
    implicitHeight: 28

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: Math.max(1.5, root.width / 14)
            fillColor: "transparent"
            joinStyle: ShapePath.RoundJoin
            startX: root.width * 0.5; startY: root.height * 0.08
            PathLine { x: root.width * 0.92; y: root.height * 0.28 }
            PathLine { x: root.width * 0.92; y: root.height * 0.74 }
            PathLine { x: root.width * 0.5; y: root.height * 0.94 }
            PathLine { x: root.width * 0.08; y: root.height * 0.74 }
            PathLine { x: root.width * 0.08; y: root.height * 0.28 }
            PathLine { x: root.width * 0.5; y: root.height * 0.08 }
            PathMove { x: root.width * 0.08; y: root.height * 0.28 }
            PathLine { x: root.width * 0.5; y: root.height * 0.48 }
            PathLine { x: root.width * 0.92; y: root.height * 0.28 }
            PathMove { x: root.width * 0.5; y: root.height * 0.48 }
            PathLine { x: root.width * 0.5; y: root.height * 0.94 }
        }
    }
}
