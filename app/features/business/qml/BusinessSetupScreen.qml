pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/business-setup": the short form that creates a signed-in user's first business and goes
// straight home.
Page {
    id: root

    /// The business context the business is created in; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    /// The screen's state; made here unless the caller hands one in.
    property BusinessSetupController controller: BusinessSetupController {
        businessService: root.business
    }

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    readonly property bool busy: root.business.isLoading

    background: Rectangle { color: Theme.pageBackground }

    Connections {
        target: root.controller
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onErrorOccurred(message) { SnackBars.showError(message) }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            y: 32
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, Theme.narrowPageWidth)
            spacing: 18

            Label {
                text: qsTr("Defterinizi açalım")
                font.pixelSize: 28
                font.bold: true
                color: Theme.text
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: -10
                text: qsTr("Birkaç saniye sürer. Diğer bilgileri sonra da girebilirsiniz.")
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: Theme.mutedText
            }
            // A staff member joins the boss's ledger instead: said at the top, where a window of
            // 1280×720 shows it without scrolling.
            AppButton {
                objectName: "joinWithCodeLink"
                Layout.alignment: Qt.AlignLeft
                Layout.topMargin: -10
                textOnly: true
                iconText: "✉"
                label: qsTr("Patronumdan davet kodu aldım")
                onClicked: navigator.go("/join-team", undefined, false)
            }
            LabeledField {
                objectName: "nameField"
                label: qsTr("İşletmenizin adı")
                placeholder: qsTr("Örn: Güneş Market")
                error: root.controller.nameError
                text: root.controller.name
                onEdited: text => root.controller.name = text
                onAccepted: root.controller.start()
            }
            Label {
                text: qsTr("Nasıl satış yapıyorsunuz?")
                font.pixelSize: 14
                font.bold: true
                color: Theme.text
            }
            Repeater {
                model: BusinessCatalog.setupChoices(Tr.language)
                ChoiceTile {
                    id: tile
                    required property string key
                    required property string label
                    required subtitle
                    glyph: tile.key === "wholesale" ? "⇆" : "⌂"
                    title: tile.label
                    chosen: root.controller.setupChoice === tile.key
                    onClicked: root.controller.setupChoice = tile.key
                }
            }
            LabeledChoice {
                label: qsTr("Sektörünüz (isteğe bağlı)")
                helpText: qsTr("Ürün kategorileriniz buna göre gelir")
                placeholder: qsTr("Seçiniz")
                model: BusinessCatalog.sectors(Tr.language)
                value: root.controller.sectorKey
                onChosen: value => root.controller.sectorKey = value
            }
            LabeledChoice {
                label: qsTr("Para birimi")
                helpText: qsTr("Para birimini işletmenizin kayıtlarına göre seçin.")
                model: BusinessCatalog.currencies(Tr.language)
                showsKey: true
                value: root.controller.currency
                onChosen: value => root.controller.currency = value
            }
            AppButton {
                objectName: "startButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                label: qsTr("Başla")
                enabled: !root.busy
                onClicked: root.controller.start()
            }
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        z: 90
        isLoading: root.busy
        message: qsTr("Defteriniz hazırlanıyor...")
    }
}
