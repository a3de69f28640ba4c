import QtQuick
import QtQuick.Controls
import Kalvoren

// "Mal aldım" (a debt) and "Ödeme yaptım" (a payment) for one supplier: the amount, above 0,
// and an optional note. The holder writes the entry and closes the sheet once it is saved.
BottomSheet {
    id: sheet
    objectName: "supplierEntrySheet"
    required property SupplierScreenState suppliers
    property string supplierId: ""
    property string supplierName: ""
    property bool isDebt: true
    property bool tried: false
    initialFocus: amountField.input

    function start(id, name, debt) {
        done = false
        tried = false
        supplierId = id
        supplierName = name
        isDebt = debt
        amountField.text = ""
        noteField.text = ""
        open()
    }
    function save() {
        tried = true
        if (sheet.suppliers.amountError(amountField.text) !== "")
            return
        sheet.suppliers.addEntry(supplierId, isDebt ? "debt" : "payment", amountField.text,
                                 noteField.text)
    }

    Label {
        x: 20
        width: sheet.width - 40
        text: sheet.suppliers.entryTitle(sheet.supplierName, sheet.isDebt)
        elide: Text.ElideRight
        font.pixelSize: 20
        font.weight: Font.Bold
        color: Theme.text
    }
    Label {
        x: 20
        width: sheet.width - 40
        wrapMode: Text.Wrap
        text: sheet.suppliers.entryHint(sheet.isDebt)
        color: Theme.mutedText
    }
    LabeledTextField {
        id: amountField
        objectName: "supplierAmountField"
        x: 20
        width: sheet.width - 40
        label: sheet.suppliers.entryAmountLabel(sheet.isDebt) + " (" + sheet.suppliers.currencySuffix + ")"
        keyboardKind: "number"
        formatter: "money"
        errorMessage: sheet.tried ? sheet.suppliers.amountError(text) : ""
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: noteField
        objectName: "supplierEntryNote"
        x: 20
        width: sheet.width - 40
        label: qsTr("Not (isteğe bağlı)")
        onSubmitted: sheet.save()
    }
    AppButton {
        objectName: "saveSupplierEntry"
        x: 20
        width: sheet.width - 40
        label: sheet.suppliers.entryButton(sheet.isDebt)
        isLoading: sheet.suppliers.saving
        enabled: !sheet.suppliers.saving
        onClicked: sheet.save()
    }
}
