import QtQuick
import QtQuick.Controls
import Kalvoren

// A short red stock warning on a pale red ground ("DÜŞÜK STOK", "STOKTA YOK").
Rectangle {
    id: root
    property alias text: label.text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Theme.dangerSurface

    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 10
        font.bold: true
        color: Theme.dangerText
    }
}
