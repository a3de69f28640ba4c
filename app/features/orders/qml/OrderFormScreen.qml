import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/form": a new dealer order, or an open one edited. Closes with true after a save;
// leaving with typed input asks first.
Page {
    id: page
    objectName: "orderFormScreen"
    property string orderId
    property string customerId
    Material.accent: Theme.accentStrong

    OrderFormState { id: form; orderId: page.orderId; customerId: page.customerId }
    ScreenRouting { holder: form }
    // The router's back action asks first while something typed is unsaved.
    ScreenLeaveGuard {
        guarding: form.dirty
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                Router.pop(false)
        })
    }
    Component.onCompleted: form.start()

    /// Opens a sheet or dialog made from the component and hands its one answer to `handler`.
    function ask(component, properties, handler) {
        const popup = component.createObject(page, properties)
        popup.answered.connect(handler)
        popup.open()
    }
    function pickDealer() {
        if (form.dealerLocked)
            return
        page.ask(dealerPicker, {}, function (customer) { if (customer) form.chooseDealer(customer) })
    }
    function pickDay() {
        page.ask(dayPicker, { help: qsTr("Teslim günü"), firstDay: form.deliveryFirstDay(), lastDay: form.deliveryLastDay(), initial: form.deliveryInitialDay() },
                 function (day) { if (day) form.setDeliveryDate(day) })
    }
    function pickProduct(row) {
        page.ask(productPicker, {}, function (product) { if (product) form.pickProduct(row, product) })
    }
    Component { id: dealerPicker; CustomerPickerDialog {} }
    Component { id: dayPicker; OrderDayPickerDialog {} }
    Component { id: productPicker; QuickProductPickerSheet {} }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: form.title
        }

        BusyIndicator { visible: form.loading; running: visible; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 48 }

        ScrollView {
            id: scroll
            visible: !form.loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(scroll.availableWidth - 2 * Theme.pagePadding, Theme.formMaxWidth)
                x: (scroll.availableWidth - width) / 2
                spacing: 12
                Item { Layout.preferredHeight: 4 }

                ItemDelegate {
                    id: dealerCard
                    objectName: "dealerCard"
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: page.pickDealer()
                    Keys.onEnterPressed: page.pickDealer()
                    onClicked: page.pickDealer()
                    background: Rectangle {
                        radius: 12
                        color: Theme.surface
                        border.width: form.dealerMissing ? 2 : 1
                        border.color: form.dealerMissing ? Theme.warning : Theme.divider
                    }
                    FocusRing { shown: dealerCard.visualFocus; gap: -3 }
                    contentItem: RowLayout {
                        spacing: 12
                        Label { text: "☖"; font.pixelSize: 20; color: Theme.accentText }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { objectName: "dealerTitle"; Layout.fillWidth: true; text: form.dealerTitle; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                            Label { text: form.dealerSubtitle; color: Theme.mutedText; font.pixelSize: 12 }
                        }
                        Label { visible: !form.dealerLocked; text: "›"; font.pixelSize: 22; color: Theme.mutedText }
                    }
                }

                ItemDelegate {
                    id: dayCard
                    objectName: "deliveryDayCard"
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: page.pickDay()
                    Keys.onEnterPressed: page.pickDay()
                    onClicked: page.pickDay()
                    background: Rectangle { radius: 12; color: Theme.surface; border.color: Theme.divider }
                    FocusRing { shown: dayCard.visualFocus; gap: -3 }
                    contentItem: RowLayout {
                        spacing: 12
                        Label { text: "▦"; font.pixelSize: 20; color: Theme.accentText }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { objectName: "deliveryTitle"; text: form.deliveryTitle; font.weight: Font.DemiBold; color: Theme.text }
                            Label { text: qsTr("Rota gününe göre planlanır"); color: Theme.mutedText; font.pixelSize: 12 }
                        }
                        ToolButton { visible: form.hasDeliveryDate; text: "✕"; ToolTip.visible: hovered; ToolTip.text: qsTr("Teslim gününü kaldır"); onClicked: form.clearDeliveryDate() }
                        Label { visible: !form.hasDeliveryDate; text: "›"; font.pixelSize: 22; color: Theme.mutedText }
                    }
                }

                Rectangle {
                    objectName: "lastOrderCard"
                    visible: form.showLastOrder
                    Layout.fillWidth: true
                    implicitHeight: lastColumn.implicitHeight + 24
                    radius: 12
                    color: Theme.accentSurface
                    ColumnLayout {
                        id: lastColumn
                        x: 12; y: 12; width: parent.width - 24
                        spacing: 8
                        Label { text: qsTr("Geçen sefer"); font.bold: true; color: Theme.text }
                        Label { Layout.fillWidth: true; text: form.lastOrderText; wrapMode: Text.Wrap; color: Theme.text }
                        AppButton { objectName: "copyLastOrder"; Layout.fillWidth: true; outlined: true; label: qsTr("Aynısını Ekle"); onClicked: form.copyLastOrder() }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Label { Layout.fillWidth: true; text: qsTr("Kalemler"); font.bold: true; color: Theme.text }
                    Label { objectName: "lineCount"; text: form.countText; color: Theme.mutedText }
                }

                Repeater {
                    model: form.rows
                    delegate: Rectangle {
                        id: lineCard
                        required property int index
                        required property string productName
                        required property string quantityText
                        required property string unit
                        required property string priceText
                        required property string priceError
                        required property string lineTotalText
                        required property string stockHint
                        required property bool stockWarning
                        required property var units
                        required property var unitLabels
                        Layout.fillWidth: true
                        implicitHeight: lineColumn.implicitHeight + 20
                        radius: 12
                        color: Theme.surface
                        border.color: Theme.divider
                        ColumnLayout {
                            id: lineColumn
                            x: 10; y: 10; width: parent.width - 20
                            spacing: 6
                            RowLayout {
                                Layout.fillWidth: true
                                AppTextField {
                                    objectName: "productName" + lineCard.index
                                    Layout.fillWidth: true
                                    placeholderText: qsTr("Ürün seçin")
                                    text: lineCard.productName
                                    onTextEdited: form.setRowName(lineCard.index, text) // qmllint disable unqualified
                                }
                                ToolButton { text: "▾ " + qsTr("Katalog"); onClicked: page.pickProduct(lineCard.index); Accessible.name: qsTr("Ürün") } // qmllint disable unqualified
                                ToolButton {
                                    visible: form.canRemoveRows // qmllint disable unqualified
                                    text: "✕"
                                    Material.foreground: Theme.dangerText
                                    ToolTip.visible: hovered
                                    ToolTip.text: qsTr("Kalemi sil")
                                    onClicked: form.removeRow(lineCard.index) // qmllint disable unqualified
                                }
                            }
                            Label {
                                visible: lineCard.stockHint !== ""
                                text: lineCard.stockHint
                                font.pixelSize: 12
                                color: lineCard.stockWarning ? Theme.dangerText : Theme.mutedText
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                AppTextField {
                                    objectName: "quantity" + lineCard.index
                                    Layout.preferredWidth: 90
                                    placeholderText: qsTr("Miktar")
                                    text: lineCard.quantityText
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    validator: RegularExpressionValidator { regularExpression: /[0-9.,]*/ }
                                    onTextEdited: form.setRowQuantity(lineCard.index, text) // qmllint disable unqualified
                                }
                                AppComboBox {
                                    objectName: "unit" + lineCard.index
                                    Layout.preferredWidth: 120
                                    model: lineCard.unitLabels
                                    currentIndex: lineCard.units.indexOf(lineCard.unit)
                                    onActivated: index => form.setRowUnit(lineCard.index, lineCard.units[index]) // qmllint disable unqualified
                                    Accessible.name: qsTr("Birim")
                                }
                                AppTextField {
                                    id: priceField
                                    objectName: "price" + lineCard.index
                                    Layout.fillWidth: true
                                    placeholderText: qsTr("Birim fiyat")
                                    text: lineCard.priceText
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    onTextEdited: {
                                        Formatting.applyTo(this, "money")
                                        form.setRowPrice(lineCard.index, text) // qmllint disable unqualified
                                    }
                                }
                                Label {
                                    Layout.preferredWidth: 96
                                    horizontalAlignment: Text.AlignRight
                                    text: lineCard.lineTotalText
                                    color: Theme.text
                                    elide: Text.ElideLeft
                                }
                            }
                            // Under the price it refuses, not under the quantity.
                            Label {
                                objectName: "priceError" + lineCard.index
                                visible: lineCard.priceError !== ""
                                Layout.fillWidth: true
                                Layout.leftMargin: priceField.x
                                text: lineCard.priceError
                                color: Theme.dangerText
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                AppButton { objectName: "addLine"; Layout.fillWidth: true; outlined: true; label: qsTr("Kalem ekle"); iconText: "+"; onClicked: form.addRow() }
                LabeledTextField {
                    objectName: "noteField"
                    Layout.fillWidth: true
                    label: qsTr("Not (isteğe bağlı)")
                    maxLines: 2
                    text: form.note
                    onEdited: text => form.note = text
                }
                Item { Layout.preferredHeight: 12 }
            }
        }

        Rectangle {
            visible: !form.loading
            Layout.fillWidth: true
            implicitHeight: 76
            color: Theme.surface
            border.color: Theme.divider
            RowLayout {
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                x: (parent.width - width) / 2
                anchors.verticalCenter: parent.verticalCenter
                ColumnLayout {
                    spacing: 0
                    Label { text: qsTr("Toplam"); color: Theme.mutedText }
                    Label { objectName: "formTotal"; text: form.totalText; font.bold: true; font.pixelSize: 18; color: Theme.text }
                }
                Item { Layout.fillWidth: true }
                AppButton { objectName: "saveOrder"; label: form.saveLabel; isLoading: form.saving; onClicked: form.save() }
            }
        }
    }
}
