import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Yeni Müşteri": the customer add form. Opened by "/customers/add" (selection mode with
// {"secimIcin": true}) or embedded over another screen to answer its question, in which case
// `finished` carries the new customer, or null when the user backs out.
Page {
    id: page
    Material.accent: Theme.primary
    objectName: "customerFormScreen"
    /// Route input: selection mode.
    property bool secimIcin: false
    /// Route input of "/customers/edit": the edit mode belongs to the edit form, which this
    /// screen does not hold yet; the add form ignores it.
    property string customerId
    /// Shown over another screen instead of as a route.
    property bool embedded: false
    signal finished(var customer)

    CustomerAddForm { id: form; selectionMode: page.secimIcin }
    ScreenRouting { holder: form; embedded: page.embedded; onClosed: result => page.finished(result) }
    PromptHost { prompts: form.prompts; currency: form.currency; suffix: form.currencySuffix; z: 10 }

    function goBack() {
        if (!form.guardActive)
            return leave()
        Dialogs.confirm(page, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                page.leave()
        })
    }
    function leave() {
        if (page.embedded)
            form.cancel()
        else
            Router.pop()
    }

    ScreenLeaveGuard {
        active: !page.embedded
        guarding: form.guardActive
        onLeaveRequested: page.goBack()
    }

    background: Rectangle { color: Theme.pageBackground }
    header: ToolBar {
        Material.foreground: Theme.appBarForeground
        background: Rectangle { color: Theme.appBarBackground }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 16
            ToolButton { objectName: "backButton"; text: "←"; font.pixelSize: 22; onClicked: page.goBack() }
            Label {
                Layout.fillWidth: true
                text: qsTr("Yeni Müşteri")
                font.pixelSize: Theme.appBarTitleSize
                font.weight: Theme.appBarTitleWeight
                color: Theme.appBarTitleColor
            }
        }
    }

    // Keyboard users move through the form in its visual order; Enter in a one-line field
    // saves, and a refused save brings the first field in error into view with the focus.
    FormPage {
        id: formPage
        anchors.fill: parent
        focus: true
        submitAction: () => form.save()
        footer: AppButton {
            objectName: "saveCustomer"
            label: qsTr("Müşteriyi Kaydet")
            isLoading: form.saving
            onClicked: form.save()
        }

        Label { text: qsTr("Müşteri Tipi"); font.weight: Font.DemiBold; color: Theme.text }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ChoiceCard {
                objectName: "type_individual"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Bireysel")
                glyph: "◯"
                chosen: form.customerType === "individual"
                onClicked: form.customerType = "individual"
            }
            ChoiceCard {
                objectName: "type_corporate"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Kurumsal")
                glyph: "▦"
                chosen: form.customerType === "corporate"
                onClicked: form.customerType = "corporate"
            }
        }

        Label { text: qsTr("Temel Bilgiler"); font.weight: Font.DemiBold; color: Theme.text }
        LabeledTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            label: qsTr("Müşteri Adı *")
            hint: form.nameHint
            prefixIcon: "◯"
            errorMessage: form.nameError
            onEdited: text => form.name = text
        }
        PhoneField {
            Layout.fillWidth: true
            label: qsTr("Telefon")
            onEdited: text => form.phone = text
        }
        EmailField {
            Layout.fillWidth: true
            label: qsTr("E-posta")
            onEdited: text => form.email = text
        }
        MultilineField {
            Layout.fillWidth: true
            label: qsTr("Adres")
            hint: qsTr("Müşteri adresi")
            maxLines: 2
            onEdited: text => form.address = text
        }
        ColumnLayout {
            visible: form.customerType === "corporate"
            Layout.fillWidth: true
            spacing: 14
            Label { text: qsTr("Kurumsal Bilgiler"); font.weight: Font.DemiBold; color: Theme.text }
            LabeledTextField {
                Layout.fillWidth: true
                label: qsTr("Şirket Adı")
                hint: qsTr("Şirket ünvanı")
                onEdited: text => form.companyName = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                LabeledTextField {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: qsTr("Vergi No")
                    hint: qsTr("Vergi numarası")
                    keyboardKind: "number"
                    onEdited: text => form.taxNumber = text
                }
                LabeledTextField {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: qsTr("Vergi Dairesi")
                    hint: qsTr("Vergi dairesi")
                    onEdited: text => form.taxOffice = text
                }
            }
        }
        MultilineField {
            Layout.fillWidth: true
            label: qsTr("Notlar")
            hint: qsTr("Müşteri hakkında notlar")
            maxLines: 3
            onEdited: text => form.notes = text
        }
    }

    Connections {
        target: form
        function onRefused(field) {
            if (field === "name")
                formPage.revealError(nameField)
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        isLoading: form.writing
        message: qsTr("Müşteri ekleniyor...")
    }
}
