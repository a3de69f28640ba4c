import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// The page behind "/home" until the home screen is built: a button for every route whose
// screen is built and opens without an argument.
ShellPage {
    id: page
    pageTitle: "Kalvoren+"

    readonly property var routes: Router.builtRoutes()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: qsTr("Ana sayfa")
            font: Theme.font("headlineLarge")
            color: Theme.textColor("headlineLarge")
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: page.routes.length > 0 ? qsTr("Hazır ekranlar:")
                                         : qsTr("Henüz açılacak ekran yok.")
            font: Theme.font("bodyMedium")
            color: Theme.mutedText
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: page.routes
                Button {
                    required property string modelData
                    text: modelData
                    onClicked: Router.push(modelData)
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
