import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// A plain page for a route whose screen is not built yet: its name. The welcome route
// offers the home page, so the program stays usable without an account.
ShellPage {
    id: page
    property string routeName
    pageTitle: routeName

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.routeName
            font: Theme.font("headlineMedium")
            color: Theme.textColor("headlineMedium")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Bu ekran henüz hazır değil.")
            font: Theme.font("bodyMedium")
            color: Theme.mutedText
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            visible: page.routeName === "/"
            text: qsTr("Ana sayfaya git")
            onClicked: Router.push("/home")
        }
    }
}
