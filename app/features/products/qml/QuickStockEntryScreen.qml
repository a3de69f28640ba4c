pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// "/stock/quick-entry": goods received into stock, from the product it was opened for, from
// the lines read off an invoice photo or from lines typed by hand, with an optional supplier
// and supplier debt.
Page {
    id: page
    objectName: "quickStockEntryScreen"
    Material.accent: Theme.accentStrong
    /// Route input: the product the receipt is for; empty for a free receipt.
    property string productId

    GoodsReceiptState {
        id: receipt
        productId: page.productId
        onResultReady: page.openSheet(resultSheet)
    }
    ScreenRouting { holder: receipt }
    PromptHost { prompts: receipt.prompts; currency: receipt.currency; suffix: receipt.currencySuffix; z: 10 }
    Component.onCompleted: receipt.start()

    // Lines gathered and not booked are not dropped by going back without asking.
    LeaveGuard {
        id: guard
        active: receipt.hasEntries
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), answer => {
            if (answer === true)
                guard.leave()
        })
    }

    /// Opens a sheet made from the component; it goes away once it answered.
    function openSheet(component) {
        const sheet = component.createObject(page)
        sheet.answered.connect(value => {
            if (component === resultSheet)
                receipt.finishResult(value === null ? GoodsReceiptState.Kapat : value)
            sheet.destroy(1000)
        })
        sheet.open()
        return sheet
    }

    Component {
        id: resultSheet
        StockEntryResultSheet { view: receipt.result }
    }
    Component {
        id: manualSheet
        ManualLineSheet { form: receipt }
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 12
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
        }
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: receipt.title
        Label {
            objectName: "savedBadge"
            visible: receipt.savedText !== ""
            text: receipt.savedText
            color: Theme.appBarForeground
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.pagePadding
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            spacing: 12

            Card {
                objectName: "productCard"
                visible: receipt.productName !== ""
                Label {
                    Layout.fillWidth: true
                    text: receipt.productName
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
                Label { text: receipt.productStockText; color: Theme.mutedText }
            }

            Card {
                objectName: "supplierCard"
                Label {
                    text: qsTr("Tedarikçi (Opsiyonel)")
                    font.weight: Font.Bold
                    color: Theme.text
                }
                ProgressBar {
                    Layout.fillWidth: true
                    visible: receipt.suppliersLoading
                    indeterminate: true
                }
                AppComboBox {
                    objectName: "supplierChoice"
                    Layout.fillWidth: true
                    visible: !receipt.suppliersLoading && receipt.suppliers.count > 0
                    model: receipt.suppliers
                    textRole: "name"
                    currentIndex: receipt.chosenSupplier
                    displayText: currentIndex < 0 ? qsTr("Mevcut tedarikçi seçin") : currentText
                    onActivated: index => receipt.chooseSupplier(index)
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !receipt.suppliersLoading && receipt.suppliers.count > 0
                    text: qsTr("veya")
                    color: Theme.mutedText
                }
                RowLayout {
                    Layout.fillWidth: true
                    LabeledTextField {
                        objectName: "newSupplierField"
                        Layout.fillWidth: true
                        label: qsTr("Yeni tedarikçi adı")
                        hint: qsTr("Faturadaki firma adı")
                        text: receipt.newSupplierText
                        onEdited: text => receipt.newSupplierText = text
                    }
                    ToolButton {
                        objectName: "saveSupplier"
                        text: "✓"
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Tedarikçiyi Kaydet")
                        Accessible.name: qsTr("Tedarikçiyi Kaydet")
                        onClicked: receipt.saveNewSupplier()
                    }
                }
            }

            Card {
                objectName: "invoicePhotoCard"
                Label {
                    text: qsTr("Fatura / İrsaliye Fotoğrafı")
                    font.weight: Font.Bold
                    color: Theme.text
                }
                AppButton {
                    objectName: "pickInvoicePhoto"
                    visible: !receipt.hasPhoto
                    Layout.fillWidth: true
                    outlined: true
                    label: qsTr("Bilgisayardan Seç")
                    iconText: "▤"
                    onClicked: invoiceDialog.open()
                }
                Label {
                    visible: !receipt.hasPhoto
                    Layout.fillWidth: true
                    text: qsTr("Fatura veya irsaliye fotoğrafını çekin, AI ürünleri otomatik okusun")
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
                Image {
                    objectName: "invoicePhoto"
                    visible: receipt.hasPhoto
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    source: receipt.photo
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 800
                    clip: true
                    ToolButton {
                        objectName: "closeInvoicePhoto"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        text: "✕"
                        enabled: !receipt.readingPhoto
                        Accessible.name: qsTr("Kapat")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Kapat")
                        onClicked: receipt.clearEntry()
                    }
                }
                AppButton {
                    objectName: "readInvoicePhoto"
                    visible: receipt.hasPhoto
                    Layout.fillWidth: true
                    label: qsTr("Faturayı Okutur")
                    isLoading: receipt.readingPhoto
                    onClicked: receipt.readInvoicePhoto()
                }
                RowLayout {
                    objectName: "invoiceProgress"
                    visible: receipt.readingPhoto
                    Layout.fillWidth: true
                    spacing: 10
                    BusyIndicator { running: receipt.readingPhoto; implicitWidth: 32; implicitHeight: 32 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label { text: receipt.readingStatus; color: Theme.text; Layout.fillWidth: true; elide: Text.ElideRight }
                        ProgressBar {
                            Layout.fillWidth: true
                            value: receipt.readingProgress
                            indeterminate: receipt.readingProgress <= 0
                        }
                    }
                }
                FileDialog {
                    id: invoiceDialog
                    currentFolder: FileFolders.pictures
                    title: qsTr("Fotoğraf seç")
                    nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp)"]
                    onAccepted: receipt.pickPhoto(selectedFile)
                }
            }

            Card {
                objectName: "manualCard"
                Label {
                    text: qsTr("Manuel Ürün Ekle")
                    font.weight: Font.Bold
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Ürün seçerek stok girişi yapabilirsiniz.")
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: "openManualSheet"
                    Layout.fillWidth: true
                    outlined: true
                    label: qsTr("Ürün Ekle")
                    iconText: "+"
                    onClicked: {
                        receipt.openSheet()
                        page.openSheet(manualSheet)
                    }
                }
            }

            Card {
                objectName: "linesCard"
                visible: receipt.lines.count > 0
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Bulunan Ürünler")
                        font.weight: Font.Bold
                        color: Theme.text
                    }
                    Label { text: receipt.selectionText; color: Theme.mutedText }
                }
                Repeater {
                    model: receipt.lines
                    delegate: ColumnLayout {
                        id: line
                        required property int index
                        required property string name
                        required property bool selected
                        required property bool matched
                        required property string badge
                        required property string quantityText
                        required property string unit
                        required property string priceText
                        required property string priceError
                        required property string amountText
                        Layout.fillWidth: true
                        spacing: 4
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider; visible: line.index > 0 }
                        RowLayout {
                            Layout.fillWidth: true
                            CheckBox {
                                checked: line.selected
                                Accessible.name: line.name
                                onToggled: receipt.setLineSelected(line.index, checked)
                            }
                            Label {
                                Layout.fillWidth: true
                                text: line.name
                                font.strikeout: !line.selected
                                color: line.selected ? Theme.text : Theme.mutedText
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                radius: 6
                                color: line.matched ? Theme.successSurface : Theme.accentSurface
                                implicitWidth: badgeText.implicitWidth + 12
                                implicitHeight: badgeText.implicitHeight + 4
                                Label {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: line.badge
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                    color: line.matched ? Theme.successText : Theme.warningText
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            AppTextField {
                                objectName: "lineQuantity"
                                Layout.preferredWidth: 80
                                text: line.quantityText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                validator: RegularExpressionValidator { regularExpression: /^\d*[.,]?\d*$/ }
                                onTextEdited: receipt.setLineQuantity(line.index, text)
                            }
                            Label { text: line.unit + " x"; color: Theme.mutedText }
                            AppTextField {
                                id: linePriceField
                                objectName: "linePrice"
                                Layout.preferredWidth: 110
                                leftPadding: 22
                                text: line.priceText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                onTextEdited: {
                                    Formatting.applyTo(this, "money")
                                    receipt.setLinePrice(line.index, text)
                                }
                                Label { x: 6; anchors.verticalCenter: parent.verticalCenter; text: receipt.currencySuffix; color: Theme.mutedText }
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                text: line.amountText
                                font.weight: Font.DemiBold
                                color: line.selected ? Theme.text : Theme.mutedText
                            }
                        }
                        // Under the price it refuses, not under the quantity.
                        Label {
                            objectName: "linePriceError"
                            visible: line.priceError !== ""
                            Layout.fillWidth: true
                            Layout.leftMargin: linePriceField.x
                            text: line.priceError
                            color: Theme.dangerText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Toplam Tutar")
                        font.weight: Font.Bold
                        color: Theme.text
                    }
                    Label {
                        objectName: "receiptTotal"
                        text: receipt.totalText
                        font.weight: Font.Bold
                        font.pixelSize: 17
                        color: Theme.accentText
                    }
                }
            }

            CheckBox {
                objectName: "debtCheck"
                Layout.fillWidth: true
                visible: receipt.lines.count > 0 && receipt.canOfferDebt
                checked: receipt.debtWanted
                text: qsTr("Toptancı borcuna yansıt") + "\n" + receipt.debtText
                onToggled: receipt.debtWanted = checked
            }

            RowLayout {
                Layout.fillWidth: true
                visible: receipt.lines.count > 0
                spacing: 8
                AppButton {
                    objectName: "clearEntry"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    outlined: true
                    label: qsTr("Temizle")
                    onClicked: receipt.clearEntry()
                }
                AppButton {
                    objectName: "saveEntry"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    label: qsTr("Stoka Ekle")
                    isLoading: receipt.saving
                    onClicked: receipt.save()
                }
            }
        }
    }
}
