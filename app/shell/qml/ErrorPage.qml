import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// The page of a route whose argument is missing or wrong: "Hata", the message and
// "Geri Dön", which closes this page.
ShellPage {
    id: page
    property string message
    pageTitle: qsTr("Hata")

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        StatusIcon {
            Layout.alignment: Qt.AlignHCenter
            color: Theme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.message
            font.pixelSize: 16
            color: Theme.text
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Geri Dön")
            highlighted: true
            onClicked: Router.pop()
        }
    }
}
