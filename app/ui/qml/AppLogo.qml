import QtQuick
import Kalvoren

// The app's logo: "K+" on the accent colour.
Rectangle {
    id: root
    property int size: 192
    width: size
    height: size
    radius: size * 0.22
    color: "#137FEC"

    Text {
        anchors.centerIn: parent
        text: "K+"
        color: "#FFFFFF"
        font.family: Theme.fontFamily
        font.pixelSize: root.size * 0.42
        font.weight: Font.Bold
    }
}
