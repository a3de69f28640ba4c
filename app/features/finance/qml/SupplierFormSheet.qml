import QtQuick
import QtQuick.Controls
import Kalvoren

// "Tedarikçi Ekle" and "Tedarikçiyi Düzenle": the name (at least two letters), phone, address
// and a note. "Kaydet" asks the holder, which asks first when the name is taken and closes the
// sheet once saved; closed any other way, nothing is written.
BottomSheet {
    id: sheet
    objectName: "supplierFormSheet"
    required property SupplierScreenState suppliers
    property string supplierId: ""
    property bool tried: false
    initialFocus: nameField.input

    function add() {
        fill("", "", "", "", "")
        open()
    }
    function edit(id, name, phone, address, notes) {
        fill(id, name, phone, address, notes)
        open()
    }
    function fill(id, name, phone, address, notes) {
        done = false
        tried = false
        supplierId = id
        nameField.text = name
        phoneField.text = phone
        addressField.text = address
        noteField.text = notes
    }
    function save() {
        tried = true
        if (sheet.suppliers.nameError(nameField.text) !== "")
            return
        sheet.suppliers.saveSupplier(supplierId, nameField.text, phoneField.text,
                                     addressField.text, noteField.text)
    }

    Label {
        x: 20
        text: sheet.supplierId === "" ? qsTr("Tedarikçi Ekle") : qsTr("Tedarikçiyi Düzenle")
        font.pixelSize: 20
        font.weight: Font.Bold
        color: Theme.text
    }
    LabeledTextField {
        id: nameField
        objectName: "supplierNameField"
        x: 20
        width: sheet.width - 40
        label: qsTr("Tedarikçi adı *")
        errorMessage: sheet.tried ? sheet.suppliers.nameError(text) : ""
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: phoneField
        objectName: "supplierPhoneField"
        x: 20
        width: sheet.width - 40
        label: qsTr("Telefon")
        keyboardKind: "phone"
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: addressField
        objectName: "supplierAddressField"
        x: 20
        width: sheet.width - 40
        label: qsTr("Adres")
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: noteField
        objectName: "supplierNoteField"
        x: 20
        width: sheet.width - 40
        label: qsTr("Not")
        onSubmitted: sheet.save()
    }
    AppButton {
        objectName: "saveSupplierForm"
        x: 20
        width: sheet.width - 40
        label: qsTr("Kaydet")
        isLoading: sheet.suppliers.saving
        enabled: !sheet.suppliers.saving
        onClicked: sheet.save()
    }
}
