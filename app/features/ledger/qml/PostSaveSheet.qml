import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// After a save: what was saved, the new balance and the likely next steps. Answers the chosen
// action ("odemeAl", "devam", "birDahaEkle", "musteriyiGor", "kapat"); dismissing it answers
// "kapat". The WhatsApp button opens the balance message and leaves the sheet open.
BottomSheet {
    id: sheet
    objectName: "postSaveSheet"
    /// The caller's fields (title, customerName, customerId, phone, amount, newBalance, ...).
    property var fields: ({})
    PostSaveSheetState {
        id: sheetState
        sheet: sheet.fields
        currency: LedgerScreenSession.currency
        businessName: LedgerScreenSession.businessName
    }
    function choose(action) {
        if (action === "whatsapp") {
            if (!Qt.openUrlExternally(sheetState.whatsappUrl()))
                SnackBars.showError(Tr.t("WhatsApp açılamadı"))
            return
        }
        finish(action)
    }

    Row {
        x: 24
        width: sheet.width - 48
        spacing: 10
        bottomPadding: 8
        Label { text: "✓"; font.pixelSize: 22; color: Theme.success }
        Label {
            objectName: "postSaveTitle"
            text: sheet.fields.title || ""
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.text
        }
    }
    Rectangle {
        x: 24
        width: sheet.width - 48
        visible: sheetState.summary.length > 0
        height: summaryColumn.implicitHeight + 24
        radius: 12
        color: Theme.fieldFill
        Column {
            id: summaryColumn
            x: 12; y: 12
            width: parent.width - 24
            spacing: 6
            Repeater {
                model: sheetState.summary
                RowLayout {
                    required property var modelData
                    width: summaryColumn.width
                    Label { text: modelData.label; color: Theme.mutedText; Layout.fillWidth: true; visible: text !== "" }
                    Label {
                        text: modelData.value
                        color: Theme.text
                        font.weight: modelData.emphasis ? Font.Bold : Font.DemiBold
                        font.pixelSize: modelData.emphasis ? 18 : 15
                        Layout.fillWidth: modelData.label === ""
                    }
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    Repeater {
        model: sheetState.buttons
        AppButton {
            required property var modelData
            x: 24
            width: sheet.width - 48
            label: modelData.label
            outlined: !modelData.primary && modelData.action !== "kapat"
            textOnly: modelData.action === "kapat"
            onClicked: sheet.choose(modelData.action)
        }
    }
}
