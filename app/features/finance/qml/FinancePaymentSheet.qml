pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kalvoren

// "Toptancı Ödemesi Ekle": a supplier, the amount paid, a receipt number and a note. Without
// any supplier it only leads to the suppliers screen.
BottomSheet {
    id: sheet
    objectName: "financePaymentSheet"
    required property FinanceScreenState finance
    signal addSupplier()
    readonly property bool hasSuppliers: supplierBox.count > 0
    onAboutToShow: {
        done = false
        amount.text = ""
        receipt.text = ""
        note.text = ""
        supplierBox.currentIndex = -1
    }
    function save() {
        sheet.finance.saveSupplierPayment(supplierBox.currentIndex >= 0 ? supplierBox.currentValue : "",
                                          amount.text, receipt.text, note.text)
    }

    Label { x: 20; text: qsTr("Toptancı Ödemesi Ekle"); font.pixelSize: 20; font.weight: Font.Bold; color: Theme.text }
    Label {
        x: 20
        width: sheet.width - 40
        visible: !sheet.hasSuppliers
        wrapMode: Text.Wrap
        text: qsTr("Ödeme kaydetmek için önce bir tedarikçi ekleyin.")
        color: Theme.text
    }
    AppButton {
        objectName: "addSupplier"
        x: 20
        visible: !sheet.hasSuppliers
        label: qsTr("Tedarikçi Ekle")
        onClicked: {
            sheet.close()
            sheet.addSupplier()
        }
    }
    Label { x: 20; visible: sheet.hasSuppliers; text: qsTr("Toptancı / Tedarikçi"); color: Theme.mutedText }
    AppComboBox {
        id: supplierBox
        objectName: "paymentSupplier"
        x: 20
        width: sheet.width - 40
        visible: sheet.hasSuppliers
        model: sheet.finance.suppliers
        textRole: "label"
        valueRole: "key"
        currentIndex: -1
        displayText: currentIndex >= 0 ? currentText : qsTr("Toptancı seçin")
    }
    LabeledTextField {
        id: amount
        objectName: "paymentAmount"
        x: 20
        width: sheet.width - 40
        visible: sheet.hasSuppliers
        label: qsTr("Ödenen Tutar") + " (" + sheet.finance.currencySuffix + ")"
        keyboardKind: "number"
        formatter: "money"
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: receipt
        objectName: "paymentReceipt"
        x: 20
        width: sheet.width - 40
        visible: sheet.hasSuppliers
        label: qsTr("Fiş Numarası (Opsiyonel)")
    }
    LabeledTextField {
        id: note
        objectName: "paymentNote"
        x: 20
        width: sheet.width - 40
        visible: sheet.hasSuppliers
        label: qsTr("Not (Opsiyonel)")
        maxLines: 2
    }
    AppButton {
        objectName: "savePayment"
        x: 20
        width: sheet.width - 40
        visible: sheet.hasSuppliers
        label: qsTr("Kaydet")
        isLoading: sheet.finance.saving
        enabled: !sheet.finance.saving
        onClicked: sheet.save()
    }
}
