import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The host's loading view while the app starts: a spinner, the product name and
// "Başlatılıyor...". Host texts are shown as written.
Rectangle {
    id: root
    color: "#FFFFFF"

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
            color: "#1A1A1A"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Başlatılıyor..."
            color: "#757575"
        }
    }
}
