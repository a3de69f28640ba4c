import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The host's error view when start-up failed: the error's text and a retry. Host texts are
// shown as written.
Rectangle {
    id: root
    property string message
    signal retry()

    color: "#FFFFFF"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        StatusIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 64
            color: "#EF4444"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Başlatma Hatası"
            font.pixelSize: 20
            font.bold: true
            color: "#1A1A1A"
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: "#757575"
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Tekrar Dene"
            highlighted: true
            onClicked: root.retry()
        }
    }
}
