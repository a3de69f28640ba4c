import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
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

    /// Opens the logo's file dialog; where it cannot open, an error snack bar says so instead.
    function pickLogo() {
        if (FileDialogs.ready())
            logoDialog.open()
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

    // The logo: a round field; a tap (or Enter, Space once Tab reached it) picks an image file,
    // "×" drops a picked one.
    Item {
        Layout.alignment: Qt.AlignHCenter
        width: 96
        height: 96
        Rectangle {
            id: logoButton
            objectName: "logoButton"
            anchors.fill: parent
            radius: 48
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Logo")
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                     || event.key === Qt.Key_Space) && !event.isAutoRepeat) {
                    event.accepted = true
                    root.pickLogo()
                }
            }
            color: Theme.chipBackground
            border.color: Theme.fieldBorder
            clip: true
            Image {
                id: logo
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: root.controller.logoFile.length > 0 ? "file://" + root.controller.logoFile
                                                           : root.controller.existingLogoUrl
                visible: status === Image.Ready
            }
            Label {
                anchors.centerIn: parent
                visible: !logo.visible
                text: qsTr("Logo")
                color: Theme.mutedText
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.pickLogo()
            }
        }
        // Outside the clipped circle, so the ring is not cut off.
        FocusRing { shown: logoButton.activeFocus; radius: width / 2 }
        RoundButton {
            visible: root.controller.logoFile.length > 0
            anchors.right: parent.right
            anchors.top: parent.top
            width: 28
            height: 28
            text: "×"
            onClicked: root.controller.logoFile = ""
        }
        FileDialog {
            id: logoDialog
            objectName: "logoDialog"
            // Over the form's own window, also when the form was built before it was shown.
            parentWindow: root.Window.window
            title: qsTr("Bilgisayardan görsel seç")
            nameFilters: [qsTr("Görsel") + " (*.jpg *.jpeg *.png *.webp *.heic *.heif)"]
            onAccepted: root.controller.chooseLogo(selectedFile)
        }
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
        model: BusinessCatalog.sectors()
        value: root.controller.sectorKey
        onChosen: value => root.controller.sectorKey = value
    }
    LabeledChoice {
        label: qsTr("Para Birimi")
        model: BusinessCatalog.currencies()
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
