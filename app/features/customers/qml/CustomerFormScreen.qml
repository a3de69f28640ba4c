pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Yeni Müşteri": the customer add form. Opened by "/customers/add" (selection mode with
// {"secimIcin": true}) or embedded over another screen to answer its question, in which case
// `finished` carries the new customer, or null when the user backs out. "/customers/edit" opens
// it in edit mode: "Müşteri Düzenle", the stored values, and for a dealer the visit days and
// the responsible member.
Page {
    id: page
    Material.accent: Theme.accentStrong
    objectName: "customerFormScreen"
    /// Route input: selection mode.
    property bool secimIcin: false
    /// Route input of "/customers/edit": the customer to edit.
    property string customerId
    /// Shown over another screen instead of as a route.
    property bool embedded: false
    signal finished(var customer)

    CustomerAddForm { id: form; selectionMode: page.secimIcin; customerId: page.customerId }
    // The stored values go into the fields once, when they arrive; typing then owns them.
    property bool filled: false
    function fillFromForm() {
        if (filled || !form.loaded)
            return
        filled = true
        nameField.text = form.name
        phoneField.text = form.phone
        emailField.text = form.email
        addressField.text = form.address
        companyField.text = form.companyName
        taxNumberField.text = form.taxNumber
        taxOfficeField.text = form.taxOffice
        notesField.text = form.notes
    }
    readonly property bool formLoaded: form.loaded
    onFormLoadedChanged: fillFromForm()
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
    header: AppBar {
        title: form.title
        onBackRequested: page.goBack()
    }

    // Keyboard users move through the form in its visual order; Enter in a one-line field
    // saves, and a refused save brings the first field in error into view with the focus.
    FormPage {
        id: formPage
        anchors.fill: parent
        visible: !form.editMode || form.loaded
        focus: true
        submitAction: () => form.save()
        footer: AppButton {
            objectName: "saveCustomer"
            label: form.saveLabel
            isLoading: form.saving
            onClicked: form.save()
        }

        // Another computer's version of the customer arrived while the form is open: said
        // first; what was typed stays.
        NoticeBanner {
            objectName: "replacedNotice"
            Layout.fillWidth: true
            text: form.replacedNotice
            action: form.replacedAction
            onActionClicked: form.openConflicts()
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
                onClicked: form.touchType("individual")
            }
            ChoiceCard {
                objectName: "type_corporate"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Kurumsal")
                glyph: "▦"
                chosen: form.customerType === "corporate"
                onClicked: form.touchType("corporate")
            }
        }

        Label { text: qsTr("Temel Bilgiler"); font.weight: Font.DemiBold; color: Theme.text }
        LabeledTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            label: form.nameLabel
            hint: form.nameHint
            prefixIcon: "◯"
            errorMessage: form.nameError
            onEdited: text => form.name = text
        }
        PhoneField {
            id: phoneField
            objectName: "phoneField"
            Layout.fillWidth: true
            label: qsTr("Telefon")
            onEdited: text => form.phone = text
        }
        EmailField {
            id: emailField
            Layout.fillWidth: true
            label: qsTr("E-posta")
            onEdited: text => form.email = text
        }
        MultilineField {
            id: addressField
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
                id: companyField
                Layout.fillWidth: true
                label: qsTr("Şirket Adı")
                hint: qsTr("Şirket ünvanı")
                onEdited: text => form.companyName = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                LabeledTextField {
                    id: taxNumberField
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: qsTr("Vergi No")
                    hint: qsTr("Vergi numarası")
                    keyboardKind: "number"
                    onEdited: text => form.taxNumber = text
                }
                LabeledTextField {
                    id: taxOfficeField
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: qsTr("Vergi Dairesi")
                    hint: qsTr("Vergi dairesi")
                    onEdited: text => form.taxOffice = text
                }
            }
        }
        ColumnLayout {
            objectName: "visitDays"
            visible: form.showVisitDays
            Layout.fillWidth: true
            spacing: 8
            Label { text: qsTr("Ziyaret Günleri"); font.weight: Font.DemiBold; color: Theme.text }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: form.dayLabels
                    Button {
                        id: dayChip
                        objectName: "visitDay" + (dayChip.index + 1)
                        required property int index
                        required property string modelData
                        // Read from the days list itself, so the binding depends on it and follows
                        // every load and toggle.
                        readonly property var days: form.visitDays
                        readonly property bool chosen: dayChip.days.indexOf(dayChip.index + 1) >= 0
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 48
                        text: dayChip.modelData
                        focusPolicy: Qt.StrongFocus
                        font.weight: chosen ? Font.Bold : Font.Normal
                        Material.background: chosen ? Theme.primary : Theme.surface
                        Material.foreground: chosen ? Theme.onPrimary : Theme.text
                        onClicked: form.toggleVisitDay(dayChip.index + 1)
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        FocusRing { shown: dayChip.visualFocus; radius: 6 }
                    }
                }
            }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: form.visitDaysHint; color: Theme.mutedText }
        }
        ColumnLayout {
            objectName: "responsibleMember"
            visible: form.showMembers
            Layout.fillWidth: true
            spacing: 8
            Label { text: qsTr("Sorumlu Personel"); font.weight: Font.DemiBold; color: Theme.text }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Bu bayiye kim gidiyor? Boş bırakılırsa herkesin rotasında görünür.")
                color: Theme.mutedText
            }
            AppComboBox {
                Layout.fillWidth: true
                model: form.memberLabels
                currentIndex: form.memberIndex
                onActivated: index => form.chooseMember(index)
            }
        }
        MultilineField {
            id: notesField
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

    BusyIndicator {
        objectName: "editLoading"
        anchors.centerIn: parent
        running: form.editMode && !form.loaded
        visible: running
    }

    LoadingOverlay {
        anchors.fill: parent
        isLoading: form.writing
        message: form.writingMessage
    }
}
