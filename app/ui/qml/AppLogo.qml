import QtQuick
import Kalvoren

// The app's logo: "K+" on the accent colour.
Rectangle {
    id: root
    property int size: 192
    implicitWidth: size
    implicitHeight: size
    radius: size * 0.22
    color: Theme.primary

    Text {
        // A logotype: judged by no contrast rule, as accessibility guidelines have it.
        objectName: "logotype"
        anchors.centerIn: parent
        text: "K+"
        color: Theme.onPrimary
        font.family: Theme.fontFamily
        font.pixelSize: root.size * 0.42
        font.weight: Font.Bold
    }
}
