import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown while the app starts: the product name, "Başlatılıyor..." and a spinner.
Rectangle {
    id: root
    color: "#FFFFFF"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Kalvoren+")
            font.pixelSize: 32
            font.bold: true
            color: "#1A1A1A"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Başlatılıyor...")
            font.pixelSize: 16
            color: "#757575"
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: root.visible
        }
    }
}
