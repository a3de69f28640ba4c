import QtQuick
import QtQuick.Controls
import Kalvoren

// The new-product sheet for a code the product list does not have: a name, a sale price and
// the stock on the shelf, saved to the product list and dropped into the cart. Closing it adds nothing.
BottomSheet {
    id: sheet
    objectName: "registerNewProductSheet"
    required property CashRegisterState register
    maxShare: 0.8
    initialFocus: sheet.register.newProductFocusPrice ? priceField.input : nameField.input
    onAboutToShow: {
        done = false
        nameField.text = sheet.register.newProductName
        priceField.text = sheet.register.newProductPrice
        stockField.text = ""
    }
    onAnswered: value => { if (value === null) sheet.register.cancelNewProduct() }

    function save() {
        sheet.register.saveNewProduct(nameField.text, priceField.text, stockField.text)
    }

    Label {
        x: 20
        width: sheet.width - 40
        text: sheet.register.newProductTitle
        font.pixelSize: 20
        font.weight: Font.Bold
        color: Theme.text
    }
    Label {
        x: 20
        width: sheet.width - 40
        text: sheet.register.newProductLead
        wrapMode: Text.Wrap
        color: Theme.mutedText
    }
    Label {
        objectName: "newProductCode"
        x: 20
        width: sheet.width - 40
        text: sheet.register.newProductCode
        font.family: "monospace"
        color: Theme.text
        elide: Text.ElideMiddle
    }
    LabeledTextField {
        id: nameField
        objectName: "newProductName"
        x: 20
        width: sheet.width - 40
        label: qsTr("Ürün adı")
        onSubmitted: priceField.input.forceActiveFocus()
    }
    LabeledTextField {
        id: priceField
        objectName: "newProductPrice"
        x: 20
        width: sheet.width - 40
        label: qsTr("Satış fiyatı") + " (₺)"
        keyboardKind: "number"
        formatter: "money"
        onSubmitted: stockField.input.forceActiveFocus()
    }
    LabeledTextField {
        id: stockField
        objectName: "newProductStock"
        x: 20
        width: sheet.width - 40
        label: qsTr("Raftaki stok (isteğe bağlı)")
        hint: qsTr("Bu satış dahil kaç tane vardı?")
        keyboardKind: "number"
        onSubmitted: sheet.save()
    }
    Label {
        objectName: "newProductError"
        x: 20
        width: sheet.width - 40
        visible: text !== ""
        text: sheet.register.newProductError
        color: Theme.dangerText
        wrapMode: Text.Wrap
    }
    AppButton {
        objectName: "saveNewProduct"
        x: 20
        width: sheet.width - 40
        label: qsTr("Kaydet ve sepete ekle")
        isLoading: sheet.register.newProductSaving
        enabled: !sheet.register.newProductSaving
        onClicked: sheet.save()
    }
    AppButton {
        objectName: "cancelNewProduct"
        x: 20
        width: sheet.width - 40
        label: qsTr("Vazgeç")
        textOnly: true
        enabled: !sheet.register.newProductSaving
        onClicked: sheet.close()
    }
}
