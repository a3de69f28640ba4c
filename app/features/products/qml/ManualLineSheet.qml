pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Manuel Ürün Ekle": one received line typed by hand, with suggestions from the business's
// products. "Listeye Ekle" adds it to the receipt and closes the sheet.
BottomSheet {
    id: sheet
    objectName: "manualLineSheet"
    /// The receipt screen's state.
    property GoodsReceiptState form
    initialFocus: nameField.input

    ColumnLayout {
        x: 20
        width: parent ? parent.width - 40 : 0
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Manuel Ürün Ekle")
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.text
            }
            ToolButton {
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Kapat")
                Accessible.name: qsTr("Kapat")
                onClicked: sheet.finish(null)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            LabeledTextField {
                id: nameField
                objectName: "sheetName"
                Layout.fillWidth: true
                label: qsTr("Ürün Adı")
                hint: qsTr("Ürün adını yazın...")
                text: sheet.form ? sheet.form.sheetName : ""
                onEdited: text => sheet.form.sheetName = text
            }
            AppButton {
                objectName: "fetchButton"
                outlined: true
                label: qsTr("Getir")
                onClicked: sheet.form.fetchProductInfo()
            }
        }
        AppListView {
            id: suggestionList
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 200)
            visible: count > 0
            clip: true
            model: sheet.form ? sheet.form.suggestions : null
            delegate: ItemDelegate {
                required property int index
                required property string name
                width: suggestionList.width
                text: name
                onClicked: sheet.form.pickSuggestion(index)
            }
        }
        Label {
            Layout.fillWidth: true
            visible: sheet.form !== null && sheet.form.sheetChosenText !== ""
            text: sheet.form ? sheet.form.sheetChosenText : ""
            color: Theme.successText
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            LabeledTextField {
                objectName: "sheetQuantity"
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                label: qsTr("Miktar")
                keyboardKind: "decimal"
                validator: RegularExpressionValidator { regularExpression: /^\d*[.,]?\d*$/ }
                text: sheet.form ? sheet.form.sheetQuantity : ""
                onEdited: text => sheet.form.sheetQuantity = text
            }
            LabeledTextField {
                objectName: "sheetUnit"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: qsTr("Birim")
                text: sheet.form ? sheet.form.sheetUnit : ""
                onEdited: text => sheet.form.sheetUnit = text
            }
        }
        LabeledTextField {
            objectName: "sheetPrice"
            Layout.fillWidth: true
            label: qsTr("Birim Fiyat (₺)")
            hint: qsTr("Alış fiyatı")
            keyboardKind: "number"
            formatter: "money"
            text: sheet.form ? sheet.form.sheetPrice : ""
            onEdited: text => sheet.form.sheetPrice = text
            onSubmitted: addLine.clicked()
        }
        AppButton {
            id: addLine
            objectName: "addLineButton"
            Layout.fillWidth: true
            label: qsTr("Listeye Ekle")
            onClicked: if (sheet.form.addManualLine()) sheet.finish(true)
        }
    }
}
