import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The photo review's "Ürün Ekle": a line typed by hand for the record that was on show when
// the dialog opened. "Ekle" with an empty name or a price (or quantity) not above 0 does
// nothing and the dialog stays open.
AnswerDialog {
    id: dialog
    objectName: "reviewAddLineDialog"
    property OcrReviewScreenState screen
    property int recordIndex: 0
    title: qsTr("Ürün Ekle")
    initialFocus: nameField.input
    parent: Overlay.overlay

    function openFor(index) {
        recordIndex = index
        nameField.text = ""
        quantityField.text = "1"
        priceField.text = ""
        done = false
        open()
    }
    function add() {
        if (dialog.screen.addManualLine(dialog.recordIndex, nameField.text, quantityField.text, priceField.text))
            finish(true)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        LabeledTextField {
            id: nameField
            objectName: "addLineName"
            Layout.fillWidth: true
            label: qsTr("Ürün Adı")
            onSubmitted: dialog.add()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            LabeledTextField {
                id: quantityField
                objectName: "addLineQuantity"
                Layout.fillWidth: true
                label: qsTr("Miktar")
                keyboardKind: "number"
                onSubmitted: dialog.add()
            }
            LabeledTextField {
                id: priceField
                objectName: "addLinePrice"
                Layout.fillWidth: true
                label: qsTr("Fiyat (₺)")
                keyboardKind: "number"
                formatter: "money"
                onSubmitted: dialog.add()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "addLineCancel"
                label: qsTr("İptal")
                textOnly: true
                onClicked: dialog.finish(null)
            }
            AppButton {
                objectName: "addLineConfirm"
                label: qsTr("Ekle")
                onClicked: dialog.add()
            }
        }
    }
}
