import QtQuick
import QtQuick.Layouts
import Kalvoren

// Reads one barcode: a keyboard-wedge scanner types into the focused field and ends with
// Enter. Answers the code, or null when closed.
AnswerDialog {
    id: dialog
    objectName: "barcodeEntryDialog"
    property string heading
    title: heading
    initialFocus: code.input
    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        LabeledTextField {
            id: code
            Layout.fillWidth: true
            hint: qsTr("Barkodu okutun veya yazın")
            onSubmitted: if (text.trim() !== "") dialog.finish(text.trim())
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            LedgerButton { text: qsTr("Vazgeç"); flat: true; onClicked: dialog.finish(null) }
            AppButton { label: qsTr("Tamam"); onClicked: if (code.text.trim() !== "") dialog.finish(code.text.trim()) }
        }
    }
}
