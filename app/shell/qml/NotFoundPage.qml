import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// The page of an unknown route name: "Sayfa Bulunamadı" and "Sayfa bulunamadı: <name>".
ShellPage {
    id: page
    property string text
    pageTitle: qsTr("Sayfa Bulunamadı")

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        StatusIcon {
            Layout.alignment: Qt.AlignHCenter
            color: Theme.hintText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.text
            font.pixelSize: 16
            color: Theme.text
        }
    }
}
