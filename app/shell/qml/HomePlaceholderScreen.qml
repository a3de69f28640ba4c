import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// The page behind "/home" until the home screen is built: the credit ledger's screens by name,
// then a button for every route whose screen is built and opens without an argument. Tab goes
// through the buttons in reading order; the focused one shows a ring and Enter opens it.
ShellPage {
    id: page
    pageTitle: "Kalvoren+"

    readonly property var routes: Router.builtRoutes()
    /// The credit ledger's entry points, each shown once its screen is built.
    readonly property var ledgerLinks: Array.from([
        { route: "/customers", title: qsTr("Müşteriler") },
        { route: "/customers/add", title: qsTr("Yeni Müşteri") },
        { route: "/transactions/quick", title: qsTr("Hızlı Kayıt") },
        { route: "/transactions/add", title: qsTr("Veresiye Ekle") },
        { route: "/transactions", title: qsTr("İşlemler") },
        { route: "/transactions/receivables", title: qsTr("Alacaklar") }
    ]).filter(link => page.routes.indexOf(link.route) >= 0)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: qsTr("Ana sayfa")
            font: Theme.font("headlineLarge")
            color: Theme.textColor("headlineLarge")
        }
        Flow {
            objectName: "ledgerLinks"
            Layout.fillWidth: true
            spacing: 12
            visible: page.ledgerLinks.length > 0
            Repeater {
                model: page.ledgerLinks
                Button {
                    required property var modelData
                    highlighted: true
                    text: modelData.title
                    focusPolicy: Qt.StrongFocus
                    onClicked: Router.push(modelData.route)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus; radius: 6 }
                }
            }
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
                    focusPolicy: Qt.StrongFocus
                    onClicked: Router.push(modelData)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { shown: parent.visualFocus; radius: 6 }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
