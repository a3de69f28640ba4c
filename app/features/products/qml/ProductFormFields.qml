import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The fields of the product add and edit forms, bound to a ProductForm. The add form carries
// the catalogue's help under the name; the edit form adds the purchase price (owners and
// admins only), the discounted price and the VAT rate.
ColumnLayout {
    id: root
    required property ProductForm form
    /// The inputs a refused save brings into view.
    readonly property Item nameItem: nameField
    readonly property Item priceItem: priceField
    readonly property Item unitsPerBoxItem: boxField
    readonly property bool adding: !form.editing
    spacing: 14

    // ---- photo ----
    // A tap opens the picture sheet; removing drops the picked file and the stored picture.
    PhotoField {
        objectName: "productPhotoField"
        size: 120
        cornerRadius: 16
        placeholderIcon: "▣"
        imageUrl: root.form.photoSource
        removable: true
        onTapped: photoPicker.open(root.form.photoSource !== "")
        onRemoved: root.form.choosePhoto("")
    }
    PhotoSourcePicker {
        id: photoPicker
        onPicked: path => root.form.choosePhoto(path)
        onRemoved: root.form.choosePhoto("")
    }

    function barcodeEntered(event) {
        event.accepted = true
        root.form.barcodeEntered()
        const from = barcodeField.input
        let item = from.nextItemInFocusChain(true)
        for (let i = 0; i < 30 && item && item !== from; ++i) {
            if (item.cursorPosition !== undefined && item.enabled && item.visible) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
            item = item.nextItemInFocusChain(true)
        }
    }

    SectionCaption { text: qsTr("Temel Bilgiler") }
    LabeledTextField {
        id: nameField
        objectName: "productNameField"
        Layout.fillWidth: true
        label: qsTr("Ürün Adı *")
        hint: qsTr("Örn: Coca Cola 1L")
        text: root.form.name
        errorMessage: root.form.nameError
        onEdited: t => root.form.name = t
    }
    Connections {
        target: nameField.input
        function onActiveFocusChanged() { root.form.setNameFocused(nameField.input.activeFocus) }
    }

    // ---- catalogue help (add form) ----
    Rectangle {
        objectName: "nameSuggestions"
        visible: root.adding && suggestionList.count > 0
        Layout.fillWidth: true
        implicitHeight: suggestionColumn.implicitHeight + 8
        radius: Theme.cornerRadius
        color: Theme.surface
        border.color: Theme.fieldBorder
        ColumnLayout {
            id: suggestionColumn
            anchors.fill: parent
            anchors.margins: 4
            spacing: 0
            Repeater {
                id: suggestionList
                model: root.form.suggestions
                delegate: ItemDelegate {
                    id: row
                    required property string name
                    required property string barcode
                    required property int index
                    Layout.fillWidth: true
                    focusPolicy: Qt.NoFocus
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label { Layout.fillWidth: true; text: row.name; color: Theme.text; elide: Text.ElideRight }
                        Label {
                            visible: row.barcode !== ""
                            text: row.barcode
                            font.pixelSize: 12
                            color: Theme.mutedText
                        }
                    }
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onClicked: root.form.pickSuggestion(row.index) // qmllint disable unqualified
                }
            }
            CatalogueAttribution {
                visible: root.form.suggestionsFromOff
                Layout.leftMargin: 12
                Layout.bottomMargin: 4
            }
        }
    }
    Rectangle {
        objectName: "catalogueHit"
        visible: root.adding && root.form.catalogueHitText !== ""
        Layout.fillWidth: true
        implicitHeight: hitColumn.implicitHeight + 20
        radius: Theme.cornerRadius
        color: Theme.successSurface
        border.color: Theme.successBorder
        ColumnLayout {
            id: hitColumn
            anchors.fill: parent
            anchors.margins: 10
            spacing: 2
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: root.form.catalogueHitText; color: Theme.successText; font.weight: Font.DemiBold }
            Label { visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: root.form.priceHintText; color: Theme.text }
            CatalogueAttribution { visible: root.form.catalogueHitFromOff }
        }
    }
    Rectangle {
        objectName: "notInCatalogue"
        visible: root.adding && root.form.notInCatalogue
        Layout.fillWidth: true
        implicitHeight: missLabel.implicitHeight + 20
        radius: Theme.cornerRadius
        color: Theme.accentSurface
        Label {
            id: missLabel
            anchors.fill: parent
            anchors.margins: 10
            wrapMode: Text.Wrap
            text: qsTr("Bu ürün katalogda yok. Adını bir kez yazın, sonraki okutmalarda tanınır.")
            color: Theme.text
        }
    }

    MultilineField {
        Layout.fillWidth: true
        label: qsTr("Açıklama")
        hint: qsTr("Ürün hakkında kısa açıklama")
        lines: 3
        text: root.form.description
        onEdited: t => root.form.description = t
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        LabeledTextField {
            id: barcodeField
            objectName: "productBarcodeField"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            label: qsTr("Barkod/QR Kod")
            hint: qsTr("Barkod/QR kod numarası")
            keyboardKind: "number"
            enabled: !root.form.quickEntry
            text: root.form.barcode
            onEdited: t => root.form.barcode = t
            // A barcode reader ends each code with Enter: it looks the code up and moves on to
            // the next field, never saving a half-filled form.
            Keys.onReturnPressed: event => root.barcodeEntered(event)
            Keys.onEnterPressed: event => root.barcodeEntered(event)
        }
        AppButton {
            objectName: "scanIntoBarcode"
            visible: root.adding && !root.form.quickEntry
            Layout.alignment: Qt.AlignBottom
            outlined: true
            iconText: "▥"
            label: qsTr("Okut")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Barkod/QR Kod Okut")
            onClicked: root.form.scanIntoBarcode()
        }
        LabeledTextField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTr("SKU")
            hint: qsTr("Stok kodu")
            text: root.form.sku
            onEdited: t => root.form.sku = t
        }
    }
    Label {
        visible: root.adding && !root.form.quickEntry
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Barkodu okutunca market ürünlerinin adı kendiliğinden dolar.")
        font.pixelSize: 12
        color: Theme.mutedText
    }
    CategorySelectorField {
        Layout.fillWidth: true
        label: qsTr("Kategori")
        businessId: root.form.categoryBusinessId
        userId: root.form.writerId
        selectedId: root.form.categoryId
        onChosen: id => root.form.categoryId = id ? id : ""
    }

    SectionCaption { text: qsTr("Fiyatlandırma") }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        LabeledTextField {
            objectName: "productPurchasePriceField"
            visible: root.form.editing && root.form.showPurchasePrice
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTr("Alış Fiyatı")
            hint: qsTr("0,00")
            keyboardKind: "number"
            formatter: "money"
            text: root.form.purchasePrice
            onEdited: t => root.form.purchasePrice = t
        }
        LabeledTextField {
            id: priceField
            objectName: "productPriceField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: root.form.editing ? qsTr("Satış Fiyatı *") : qsTr("Birim Fiyat *")
            hint: qsTr("0,00")
            keyboardKind: "number"
            formatter: "money"
            text: root.form.price
            errorMessage: root.form.priceError
            onEdited: t => root.form.price = t
        }
    }
    RowLayout {
        visible: root.form.editing
        Layout.fillWidth: true
        spacing: 12
        LabeledTextField {
            objectName: "productDiscountPriceField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTr("İndirimli Fiyat")
            hint: qsTr("0,00")
            keyboardKind: "number"
            formatter: "money"
            text: root.form.discountPrice
            onEdited: t => root.form.discountPrice = t
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 8
            Label { text: qsTr("KDV Oranı"); color: Theme.text }
            AppComboBox {
                Layout.fillWidth: true
                model: root.form.vatLabels
                currentIndex: Math.max(0, root.form.indexOfTaxRate(root.form.taxRate))
                onActivated: index => root.form.taxRate = root.form.vatValues[index]
            }
        }
    }

    SectionCaption { text: qsTr("Stok Bilgileri") }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        LabeledTextField {
            objectName: "productStockField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTr("Stok Miktarı")
            hint: qsTr("0")
            keyboardKind: "number"
            text: root.form.stock
            onEdited: t => root.form.stock = t
        }
        LabeledTextField {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTr("Min. Stok Seviyesi")
            hint: qsTr("0")
            keyboardKind: "number"
            text: root.form.minStock
            onEdited: t => root.form.minStock = t
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Label { text: qsTr("Birim"); color: Theme.text }
            AppComboBox {
                objectName: "productUnitField"
                Layout.fillWidth: true
                model: root.form.unitLabels
                currentIndex: Math.max(0, root.form.indexOfUnit(root.form.unit))
                onActivated: index => root.form.unit = root.form.unitValues[index]
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 4
            LabeledTextField {
                id: boxField
                objectName: "productUnitsPerBoxField"
                Layout.fillWidth: true
                label: root.form.unitsPerBoxLabel
                keyboardKind: "number"
                text: root.form.unitsPerBox
                errorMessage: root.form.unitsPerBoxError
                onEdited: t => root.form.unitsPerBox = t
            }
            Label {
                visible: root.adding
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Örnek: 12 adet. Stok ve fiyat seçtiğiniz temel birimle tutulur.")
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
    }
}
