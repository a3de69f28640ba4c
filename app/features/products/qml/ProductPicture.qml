import QtQuick
import QtQuick.Controls
import Kalvoren

// A product's photo with a spinner while it loads and the placeholder when there is none or
// it cannot be loaded.
Rectangle {
    id: root
    property string source: ""
    color: Theme.chipBackground
    clip: true

    Image {
        id: image
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: Math.min(24, root.width / 2)
        height: width
        running: image.status === Image.Loading
        visible: running
    }
    ProductPlaceholderIcon {
        anchors.centerIn: parent
        width: Math.min(root.width, root.height) * 0.45
        height: width
        visible: root.source.length === 0 || image.status === Image.Error
    }
}
