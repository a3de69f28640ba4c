import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The load sheet: "Araca Yükle" or "İade / Fire". Rows of a catalogue product, a quantity and
// a unit; last week's same day fills them in one go; a barcode reader types into the code field
// (each read adds one). "Kaydet" writes through the van day and the sheet closes once the write
// succeeded, so a refused save keeps the rows. Escape or a tap outside closes it unsaved.
BottomSheet {
    id: sheet
    objectName: "vanLoadSheet"
    property string heading
    property bool isReturn: false
    property VanDayState holder
    property var suggestions: []
    maxShare: 0.92
    initialFocus: codeField

    VanLoadForm { id: form; isReturn: sheet.isReturn; suggestions: sheet.suggestions }
    Connections {
        target: sheet.holder
        function onLoadSaved() { sheet.finish(true) }
    }

    /// Opens a sheet made from the component and hands its one answer to `handler`.
    function ask(component, properties, handler) {
        const popup = component.createObject(sheet.parent, properties)
        popup.answered.connect(handler)
        popup.open()
    }
    function pickProduct(key) {
        sheet.ask(productPicker, { heading: qsTr("Ürün seç") }, function (product) { if (product) form.pickProduct(key, product.id) })
    }
    Component { id: productPicker; QuickProductPickerSheet {} }

    ColumnLayout {
        x: 24
        width: sheet.width - 48
        spacing: 10

        Label { Layout.fillWidth: true; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
        Label {
            objectName: "vanLoadFromShop"
            Layout.fillWidth: true
            visible: !sheet.isReturn
            text: qsTr("Yüklenen mal dükkânın stoğundan düşer; gün kapanınca akşam sayımında araçta bulunan mal dükkânın stoğuna geri döner.")
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }

        Rectangle {
            objectName: "vanSuggestion"
            Layout.fillWidth: true
            visible: form.suggestionShown
            implicitHeight: visible ? suggestionColumn.implicitHeight + 20 : 0
            radius: Theme.cornerRadius
            color: Theme.pageBackground
            border.color: Theme.primary
            ColumnLayout {
                id: suggestionColumn
                x: 10; y: 10; width: parent.width - 20
                spacing: 6
                Label { text: qsTr("Geçen hafta bu gün"); font.weight: Font.Bold; color: Theme.text }
                Label { objectName: "vanSuggestionText"; Layout.fillWidth: true; text: form.suggestionText; wrapMode: Text.Wrap; color: Theme.mutedText }
                AppButton { objectName: "vanApplySuggestion"; label: qsTr("Aynısını Yükle"); onClicked: form.applySuggestion() }
            }
        }

        AppTextField {
            id: codeField
            objectName: "vanLoadBarcode"
            Layout.fillWidth: true
            placeholderText: qsTr("Barkod okutun ya da yazıp Enter'a basın")
            onAccepted: { form.scanCode(text); text = "" }
        }

        Repeater {
            model: form.rowKeys
            delegate: Rectangle {
                id: rowCard
                required property int modelData
                readonly property var row: { form.revision; return form.row(rowCard.modelData) } // qmllint disable unqualified
                objectName: "vanLoadRow_" + rowCard.modelData
                Layout.fillWidth: true
                implicitHeight: rowColumn.implicitHeight + 16
                radius: 12
                color: Theme.surface
                border.color: Theme.divider
                ColumnLayout {
                    id: rowColumn
                    x: 10; y: 8; width: parent.width - 20
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ItemDelegate {
                            objectName: "vanLoadProduct"
                            Layout.fillWidth: true
                            onClicked: sheet.pickProduct(rowCard.modelData) // qmllint disable unqualified
                            Accessible.name: qsTr("Ürün")
                            contentItem: ColumnLayout {
                                spacing: 1
                                Label { text: qsTr("Ürün"); font.pixelSize: 11; color: Theme.mutedText }
                                Label {
                                    Layout.fillWidth: true
                                    text: rowCard.row.name ? rowCard.row.name : qsTr("Ürün seçin")
                                    color: rowCard.row.name ? Theme.text : Theme.mutedText
                                    elide: Text.ElideRight
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    text: rowCard.row.note || ""
                                    font.pixelSize: 12
                                    color: rowCard.row.note === qsTr("Depoda yok") ? Theme.dangerText : Theme.mutedText
                                }
                            }
                        }
                        ToolButton {
                            objectName: "vanLoadRemove"
                            visible: rowCard.row.removable === true
                            text: "✕"
                            Material.foreground: Theme.dangerText
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Kapat")
                            onClicked: form.removeRow(rowCard.modelData) // qmllint disable unqualified
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            AppTextField {
                                objectName: "vanLoadQuantity"
                                Layout.fillWidth: true
                                placeholderText: qsTr("Miktar")
                                text: rowCard.row.quantityText || ""
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                validator: RegularExpressionValidator { regularExpression: /[0-9.,]*/ }
                                onTextEdited: form.setQuantity(rowCard.modelData, text) // qmllint disable unqualified
                                onAccepted: sheet.holder.saveLoad(form) // qmllint disable unqualified
                            }
                            Label {
                                objectName: "vanLoadBoxNote"
                                visible: text.length > 0
                                text: rowCard.row.boxNote || ""
                                font.pixelSize: 12
                                color: Theme.mutedText
                            }
                        }
                        AppComboBox {
                            objectName: "vanLoadUnit"
                            Layout.preferredWidth: 110
                            // The units are keys ("adet", "koli"): shown in the current language.
                            model: (rowCard.row.units || []).map(unit => Tr.text(unit, Tr.language))
                            currentIndex: rowCard.row.units ? rowCard.row.units.indexOf(rowCard.row.unit) : -1
                            onActivated: index => form.setUnit(rowCard.modelData, rowCard.row.units[index]) // qmllint disable unqualified
                            Accessible.name: qsTr("Birim")
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton { objectName: "vanLoadAddRow"; Layout.fillWidth: true; outlined: true; iconText: "+"; label: qsTr("Satır ekle"); onClicked: form.addRow() }
            AppButton { objectName: "vanLoadScan"; Layout.fillWidth: true; outlined: true; iconText: "▥"; label: qsTr("Barkod"); onClicked: codeField.forceActiveFocus() }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: sheet.isReturn
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Label { text: qsTr("Hasarlı / fire"); color: Theme.text; font.weight: Font.DemiBold }
                Label { Layout.fillWidth: true; text: qsTr("İşaretlenirse mal araca geri girmez, kayıp yazılır"); wrapMode: Text.Wrap; font.pixelSize: 12; color: Theme.mutedText }
            }
            Switch {
                objectName: "vanLoadDamaged"
                checked: form.damaged
                Material.accent: Theme.accentStrong
                onToggled: form.damaged = checked
            }
        }

        Label {
            objectName: "vanLoadError"
            Layout.fillWidth: true
            visible: form.error.length > 0
            text: form.error
            wrapMode: Text.Wrap
            color: Theme.dangerText
        }

        AppButton {
            objectName: "vanLoadSave"
            Layout.fillWidth: true
            enabled: !sheet.holder.busy && !form.looking
            isLoading: sheet.holder.busy
            label: qsTr("Kaydet")
            onClicked: sheet.holder.saveLoad(form)
        }
        Item { Layout.preferredHeight: 8 }
    }
}
