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
        Label { id: tick; text: "✓"; font.pixelSize: 22; color: Theme.successText }
        Label {
            objectName: "postSaveTitle"
            width: parent.width - tick.width - parent.spacing
            elide: Text.ElideRight
            text: sheet.fields.title || ""
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.text
        }
    }
    Rectangle {
        x: 24
        width: sheet.width - 48
        visible: sheetState.summary.count > 0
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
                    id: summaryLine
                    required property string label
                    required property string value
                    required property bool emphasis
                    width: parent ? parent.width : 0
                    Label { text: summaryLine.label; color: Theme.mutedText; Layout.fillWidth: true; visible: text !== "" }
                    Label {
                        // A long customer name shortens with "…" instead of running off the sheet.
                        Layout.maximumWidth: summaryLine.width - (summaryLine.label === "" ? 0 : 120)
                        elide: Text.ElideRight
                        text: summaryLine.value
                        color: Theme.text
                        font.weight: summaryLine.emphasis ? Font.Bold : Font.DemiBold
                        font.pixelSize: summaryLine.emphasis ? 18 : 15
                        Layout.fillWidth: summaryLine.label === ""
                    }
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    Repeater {
        model: sheetState.buttons
        AppButton {
            id: actionButton
            required property string caption
            required property string answer
            required property bool isOutlined
            required property bool isTextOnly
            x: 24
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            width: sheet.width - 48 // qmllint disable unqualified
            label: caption
            outlined: isOutlined
            textOnly: isTextOnly
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: sheet.choose(actionButton.answer) // qmllint disable unqualified
        }
    }
}
