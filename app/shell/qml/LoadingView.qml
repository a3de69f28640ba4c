import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The host's loading view while the app starts: a spinner, the product name and
// "Başlatılıyor...". Host texts are shown as written.
Rectangle {
    id: root
    color: Theme.surface

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Kalvoren+"
            font.pixelSize: 24
            font.bold: true
            color: Theme.text
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Başlatılıyor..."
            color: Theme.mutedText
        }
    }
}
