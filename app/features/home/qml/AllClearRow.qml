import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The pending-work list's row when nothing waits.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.successSurface
    border.color: Theme.successBorder
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Label { text: "✓"; color: Theme.positive; font.pixelSize: 18; font.bold: true }
        Label {
            Layout.fillWidth: true
            text: qsTr("Şu an bekleyen önemli bir iş yok.")
            color: Theme.text
            wrapMode: Text.Wrap
        }
    }
}
