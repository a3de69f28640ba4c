import QtQuick
import QtQuick.Controls

// The program's mark: a rounded square with "K+".
Rectangle {
    property int size: 40
    width: size
    height: size
    radius: size / 4
    color: AccountStyle.primary

    Label {
        anchors.centerIn: parent
        text: "K+"
        color: "white"
        font.pixelSize: parent.size * 0.42
        font.bold: true
    }
}
