import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The fields shared by the create and edit forms, bound to a BusinessFormController.
ColumnLayout {
    id: root
    required property BusinessFormController controller
    /// The create form shows its heading and a three-line description.
    property bool showHeading: true
    /// The name's input, which a refused save brings into view.
    readonly property Item nameInput: nameField.input

    spacing: 16

    /// Opens the logo's picture sheet; "Fotoğrafı Kaldır" only while a picked logo is held.
    function pickLogo() {
        logoPicker.open(root.controller.logoFile.length > 0)
    }

    ColumnLayout {
        visible: root.showHeading
        spacing: 2
        Label {
            text: qsTr("İşletme Bilgileri")
            font.pixelSize: 20
            font.bold: true
            color: Theme.text
        }
        Label {
            text: qsTr("İşletmenizin temel bilgilerini girin")
            font.pixelSize: 14
            color: Theme.mutedText
        }
    }

    // The logo: a round photo field; a tap (or Enter, Space once Tab reached it) opens the
    // picture sheet, the badge drops a picked one. A picked picture is made smaller first.
    PhotoField {
        objectName: "logoButton"
        Layout.alignment: Qt.AlignHCenter
        size: 100
        cornerRadius: 50
        placeholderIcon: "⌂"
        imageFile: root.controller.logoFile
        imageUrl: root.controller.existingLogoUrl
        removable: root.controller.logoFile.length > 0
        Accessible.name: qsTr("Logo")
        onTapped: root.pickLogo()
        onRemoved: root.controller.logoFile = ""
    }
    PhotoSourcePicker {
        id: logoPicker
        onPicked: path => root.controller.logoFile = path
        onRemoved: root.controller.logoFile = ""
    }

    LabeledField {
        id: nameField
        objectName: "businessNameField"
        label: qsTr("İşletme Adı *")
        placeholder: qsTr("Örn: Güneş Market")
        error: root.controller.nameError
        text: root.controller.name
        onEdited: text => root.controller.name = text
    }
    LabeledField {
        label: qsTr("Açıklama")
        placeholder: qsTr("İşletmeniz hakkında kısa bir açıklama")
        lines: 3
        text: root.controller.description
        onEdited: text => root.controller.description = text
    }
    Label {
        text: qsTr("Çalışma Şekli")
        font.pixelSize: 16
        font.bold: true
        color: Theme.text
    }
    BusinessModeSelector {
        modeKey: root.controller.modeKey
        onModeChosen: key => root.controller.modeKey = key
    }
    LabeledChoice {
        objectName: "sectorChoice"
        label: qsTr("İşletme Türü")
        model: BusinessCatalog.sectors(Tr.language)
        value: root.controller.sectorKey
        onChosen: value => root.controller.sectorKey = value
    }
    LabeledChoice {
        label: qsTr("Para Birimi")
        model: BusinessCatalog.currencies(Tr.language)
        value: root.controller.currency.length > 0 ? root.controller.currency : "TRY"
        onChosen: value => root.controller.currency = value
    }
    Label {
        Layout.topMargin: 8
        text: qsTr("İletişim Bilgileri")
        font.pixelSize: 16
        font.bold: true
        color: Theme.text
    }
    LabeledField {
        label: qsTr("Adres")
        placeholder: qsTr("İşletme adresi")
        lines: 2
        text: root.controller.address
        onEdited: text => root.controller.address = text
    }
    LabeledField {
        label: qsTr("Telefon")
        placeholder: "(5XX) XXX XX XX"
        inputHints: Qt.ImhDialableCharactersOnly
        text: root.controller.phone
        onEdited: text => root.controller.phone = text
    }
    LabeledField {
        objectName: "businessEmailField"
        label: qsTr("E-posta")
        placeholder: qsTr("ornek@isletme.com")
        inputHints: Qt.ImhEmailCharactersOnly
        text: root.controller.email
        onEdited: text => root.controller.email = text
    }
    LabeledField {
        label: qsTr("Vergi Numarası")
        placeholder: qsTr("Vergi kimlik numarası")
        inputHints: Qt.ImhDigitsOnly
        text: root.controller.taxNumber
        onEdited: text => root.controller.taxNumber = text
    }
}
