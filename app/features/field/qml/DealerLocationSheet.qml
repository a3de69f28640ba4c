import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "{0} · konum": the ways to set a dealer's shop position. Answers true once one was saved.
//   DealerLocationSheet { customerId: row.id; dealerName: row.name; stored: row.location }
BottomSheet {
    id: sheet
    objectName: "dealerLocationSheet"
    property alias customerId: location.customerId
    property alias dealerName: location.dealerName
    property alias dealerAddress: location.dealerAddress
    property alias stored: location.stored

    DealerLocationState {
        id: location
        onCloseRequested: result => sheet.finish(result)
        onAskForLink: pasteDialog.open()
    }

    Label { x: 24; width: sheet.width - 48; text: location.title; elide: Text.ElideRight; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
    Label { x: 24; width: sheet.width - 48; text: location.subtitle; wrapMode: Text.Wrap; color: Theme.mutedText }
    BusyIndicator { Layout.alignment: Qt.AlignHCenter; visible: location.busy; running: visible }
    SheetEntry {
        objectName: "locationHere"
        visible: location.phonePositionAvailable && !location.busy
        iconText: "◉"
        title: qsTr("Dükkanın önündeyim")
        subtitle: qsTr("Telefonun şu anki konumu kaydedilir.")
        onClicked: location.useCurrentPosition()
    }
    SheetEntry {
        objectName: "locationSearch"
        visible: !location.busy
        iconText: "⌕"
        title: qsTr("1. Google Maps'te dükkanı bul")
        subtitle: qsTr("Dükkana dokunun → Paylaş → Bağlantıyı kopyala.")
        onClicked: location.searchOnMap()
    }
    SheetEntry {
        objectName: "locationPaste"
        visible: !location.busy
        iconText: "↓"
        title: qsTr("2. Kopyaladığım linki yapıştır")
        subtitle: qsTr("Başka şehirdeki durak için bu yolu kullanın.")
        onClicked: location.pasteLink()
    }
    SheetEntry {
        objectName: "locationStored"
        visible: !location.busy && location.storedText.length > 0
        iconText: "◎"
        title: qsTr("Kayıtlı konumu haritada gör")
        subtitle: location.storedText
        onClicked: location.showStoredOnMap()
    }

    AppDialog {
        id: pasteDialog
        objectName: "locationPasteDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, parent ? parent.width - 32 : 440)
        title: qsTr("Linki yapıştırın")
        onOpened: { linkField.text = ""; linkField.forceActiveFocus() }
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            LabeledTextField {
                id: linkField
                objectName: "locationLink"
                Layout.fillWidth: true
                maxLines: 3
                hint: "https://maps.app.goo.gl/… " + qsTr("… ya da 38.37, 33.97")
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                AppButton { label: qsTr("Vazgeç"); textOnly: true; onClicked: pasteDialog.close() }
                AppButton {
                    objectName: "locationLinkOk"
                    label: qsTr("Tamam")
                    onClicked: { pasteDialog.close(); location.useText(linkField.text) }
                }
            }
        }
    }
}
