import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One product of the add-credit list: ticked, it becomes a line whose quantity and unit price
// can be set. It keeps only its two inputs and reports every change to the form.
Rectangle {
    id: row
    required property string productId
    required property string name
    required property bool selected
    required property double quantity
    required property double unitPrice
    required property string stockText
    required property bool stockShort
    required property string priceText
    required property string lineTotalText
    property AddCreditForm form

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.primary : Theme.fieldBorder

    // An outside change of the quantity (plus, minus, a scan) shows in the input.
    onQuantityChanged: if (quantity > 0 && Formatting.quantity(quantity) !== quantityInput.text && !quantityInput.activeFocus)
                           quantityInput.text = Formatting.quantity(quantity)

    MouseArea { anchors.fill: parent; onClicked: row.form.setSelected(row.productId, !row.selected) }

    ColumnLayout {
        id: content
        x: 12; y: 12
        width: parent.width - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            CheckBox {
                objectName: "lineCheck"
                checked: row.selected
                Accessible.name: row.name
                onToggled: row.form.setSelected(row.productId, checked)
                Keys.onReturnPressed: row.form.setSelected(row.productId, !row.selected)
                Keys.onEnterPressed: row.form.setSelected(row.productId, !row.selected)
                FocusRing { shown: parent.visualFocus; radius: 4 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: row.name; font.weight: Font.Bold; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.text }
                Label {
                    text: row.stockText + " • " + row.priceText
                    font.pixelSize: 12
                    color: row.selected && row.stockShort ? Theme.dangerText : Theme.mutedText
                }
            }
        }
        Rectangle { visible: row.selected; Layout.fillWidth: true; height: 1; color: Theme.divider }
        RowLayout {
            visible: row.selected
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Miktar"); font.pixelSize: 12; color: Theme.mutedText }
                RowLayout {
                    LedgerButton {
                        flat: true
                        text: "−"
                        Accessible.name: qsTr("Azalt")
                        enabled: ProductLineRules.canDecrease(row.quantity)
                        onClicked: row.form.setQuantity(row.productId, row.quantity - 1)
                    }
                    AppTextField {
                        id: quantityInput
                        objectName: "quantityInput"
                        Layout.preferredWidth: 72
                        horizontalAlignment: Text.AlignHCenter
                        font.weight: Font.Bold
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: row.quantity > 0 ? Formatting.quantity(row.quantity) : "1"
                        Material.accent: row.stockShort ? Theme.danger : Theme.primary
                        onTextEdited: {
                            const kept = ProductLineRules.filterQuantity(text)
                            if (kept !== text) text = kept
                            const q = ProductLineRules.quantityOf(text)
                            if (q !== null) row.form.setQuantity(row.productId, q)
                        }
                    }
                    LedgerButton { flat: true; text: "+"; Accessible.name: qsTr("Artır"); onClicked: row.form.setQuantity(row.productId, row.quantity + 1) }
                }
                Label { visible: row.stockShort; text: qsTr("Yetersiz stok!"); color: Theme.dangerText; font.pixelSize: 12 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Birim Fiyat"); font.pixelSize: 12; color: Theme.mutedText }
                AppTextField {
                    id: unitPriceInput
                    objectName: "unitPriceInput"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    font.weight: Font.Bold
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    // Written once: a binding to the line's price would rewrite the text while
                    // it is typed ("12,5" becoming "12,50" before the 0 lands).
                    Component.onCompleted: text = Formatting.amountPlain(row.unitPrice)
                    rightPadding: 28
                    onTextEdited: {
                        Formatting.applyTo(this, "money")
                        row.form.setUnitPriceText(row.productId, text)
                    }
                    Label { anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter; text: row.form ? row.form.currencySuffix : ""; color: Theme.mutedText }
                }
                Label {
                    objectName: "unitPriceError"
                    visible: text !== ""
                    text: Formatting.moneyError(unitPriceInput.text, Tr.language)
                    color: Theme.dangerText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        Rectangle {
            visible: row.selected
            Layout.fillWidth: true
            implicitHeight: 40
            radius: 8
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                Label { text: qsTr("Toplam"); color: Theme.mutedText; Layout.fillWidth: true }
                Label { text: row.lineTotalText; font.weight: Font.Bold; color: Theme.accentText }
            }
        }
    }
}
