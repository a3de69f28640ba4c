import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The host's error view when start-up failed: the error's text and a retry. Host texts are
// shown as written.
Rectangle {
    id: root
    property string message
    signal retry()

    color: Theme.surface

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        StatusIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 64
            color: Theme.danger
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Başlatma Hatası"
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.mutedText
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Tekrar Dene"
            highlighted: true
            onClicked: root.retry()
        }
    }
}
