pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The first start's shop details: the shop's own name, how it sells and its sector, asked once
// right after an account-less start. The host shows the buttons below the form: "Devam" saves
// (Enter in the name does too); "Atla" keeps the shop as it is (the home asks for the name
// later).
ColumnLayout {
    id: root

    /// The form's state; the caller hands it in.
    required property FirstStartForm controller

    spacing: 16

    Label {
        Layout.fillWidth: true
        text: qsTr("Dükkânınızın adı ne?")
        wrapMode: Text.Wrap
        font.pixelSize: 28
        font.bold: true
        color: Theme.text
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: qsTr("Müşterilerinize giden ekstrede ve fişte bu ad görünür.")
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: Theme.mutedText
    }
    LabeledField {
        id: nameField
        objectName: "shopNameField"
        Layout.fillWidth: true
        label: qsTr("İşletme Adı *")
        placeholder: qsTr("Örn: Güneş Market")
        error: root.controller.nameError
        text: root.controller.form.name
        onEdited: text => root.controller.form.name = text
        onAccepted: root.controller.save()
    }
    Label {
        Layout.topMargin: 4
        text: qsTr("Nasıl satış yapıyorsunuz?")
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
    }
    // Worded as the account set-up asks it, so the shop kind reads the same before and after
    // an account is opened.
    BusinessModeSelector {
        choices: BusinessCatalog.setupChoices()
        modeKey: root.controller.form.modeKey
        onModeChosen: key => root.controller.form.modeKey = key
    }
    LabeledChoice {
        objectName: "shopSectorChoice"
        Layout.fillWidth: true
        label: qsTr("İşletme Türü")
        helpText: qsTr("Ürün kategorileriniz buna göre gelir")
        model: BusinessCatalog.sectors()
        value: root.controller.form.sectorKey
        onChosen: value => root.controller.form.sectorKey = value
    }
    /// Puts the keyboard in the name field.
    function focusName() { nameField.input.forceActiveFocus() }
}
