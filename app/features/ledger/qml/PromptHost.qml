import QtQuick
import QtQuick.Controls
import Kalvoren

// Shows the questions of a screen holder (its ScreenPrompts) and hands the user's answers
// back: confirmations, the quick payment, the payment method, the account-less dialogs, the
// post-save sheet, the pickers, the barcode entry and the customer form in selection mode.
//   PromptHost { prompts: state.prompts; currency: state.currency; suffix: state.currencySuffix }
Item {
    id: host
    anchors.fill: parent
    property ScreenPrompts prompts
    property string currency: "TRY"
    property string suffix: "₺"
    property var openPopup: null
    property int openSerial: 0

    Connections {
        target: host.prompts
        function onCurrentChanged() { host.show() }
    }

    function answer(serial, value) {
        if (host.prompts && host.prompts.serial === serial)
            host.prompts.answer(value)
    }

    function closeOpen() {
        if (openPopup) {
            const p = openPopup
            openPopup = null
            p.done = true
            p.close()
            destroyWhenClosed(p)
        }
    }

    // A sheet goes as soon as it has slid out: the window's shortcuts (Escape's back, for one)
    // stay blocked while a closed modal drawer still exists.
    function destroyWhenClosed(popup) {
        if (!popup.visible) {
            popup.destroy()
            return
        }
        popup.closed.connect(popup.destroy)
    }

    function show() {
        const p = prompts ? prompts.current : ({})
        if (!p.kind) {
            closeOpen()
            return
        }
        if (p.serial === openSerial)
            return
        closeOpen()
        openSerial = p.serial
        const serial = p.serial
        if (p.kind === "confirm") {
            Dialogs.confirm(host, { title: p.title, message: p.message, confirmLabel: p.confirmLabel,
                                    cancelLabel: p.cancelLabel, icon: "⚠" },
                            function (a) { host.answer(serial, a === undefined ? null : a) })
            return
        }
        const components = {
            quickPayment: quickPayment, paymentMethod: paymentMethod, guestCap: guestCap,
            guestBackup: guestBackup, postSave: postSave, savedSheet: savedSheet,
            otherMethods: otherMethods, barcodeScanner: barcode, productPicker: productPicker,
            customerPicker: customerPicker, quickCustomerPicker: quickCustomerPicker,
            customerForm: customerForm, photoSource: photoSource
        }
        const component = components[p.kind]
        if (!component) {
            console.warn("⚠️ Bilinmeyen soru: " + p.kind)
            host.answer(serial, null)
            return
        }
        // The focus goes back where the question found it, so a keyboard user goes on from
        // the control that asked (the sheet's Escape or choice never strands the focus).
        const focusBefore = host.Window.activeFocusItem
        const focusReason = focusBefore && focusBefore.visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason
        const properties = { prompt: p }
        if (p.kind === "quickPayment") {
            // The amounts follow the host's currency while the dialog is open.
            properties.currency = Qt.binding(() => host.currency)
            properties.suffix = Qt.binding(() => host.suffix)
        }
        const popup = component.createObject(host, properties)
        popup.answered.connect(function (value) {
            if (host.openPopup === popup)
                host.openPopup = null
            if (focusBefore && focusBefore.visible && focusBefore.enabled)
                focusBefore.forceActiveFocus(focusReason)
            host.answer(serial, value)
            host.destroyWhenClosed(popup)
        })
        openPopup = popup
        popup.open()
    }

    Component {
        id: quickPayment
        QuickPaymentDialog {
            property var prompt
            customerName: prompt.customerName
            balance: prompt.balance
        }
    }
    Component { id: paymentMethod; PaymentMethodPicker { property var prompt } }
    Component { id: guestCap; GuestCapDialog { property var prompt } }
    Component { id: guestBackup; GuestBackupPrompt { property var prompt; heading: prompt.title } }
    Component { id: postSave; PostSaveSheet { property var prompt; fields: prompt } }
    Component { id: savedSheet; SavedSheet { property var prompt; heading: prompt.title } }
    Component { id: otherMethods; OtherMethodsSheet { property var prompt; heading: prompt.title; options: prompt.options } }
    Component { id: photoSource; PhotoSourceSheet { property var prompt; heading: prompt.title } }
    Component { id: barcode; BarcodeEntryDialog { property var prompt; heading: prompt.title } }
    Component { id: productPicker; QuickProductPickerSheet { property var prompt; heading: prompt.title || qsTr("Ürün seç") } }
    Component { id: customerPicker; CustomerPickerDialog { property var prompt } }
    Component { id: quickCustomerPicker; QuickCustomerPickerSheet { property var prompt } }
    Component {
        id: customerForm
        AppPopup {
            id: formPopup
            property var prompt
            property bool done: false
            signal answered(var value)
            parent: Overlay.overlay
            width: parent ? parent.width : 800
            height: parent ? parent.height : 600
            padding: 0
            modal: true
            closePolicy: Popup.NoAutoClose
            onClosed: if (!done) { done = true; answered(null) }
            // Loaded by URL: the form hosts prompts of its own, so naming its type here would
            // make the two components depend on each other.
            Loader {
                anchors.fill: parent
                source: Qt.resolvedUrl("CustomerFormScreen.qml")
                onLoaded: {
                    item.embedded = true
                    item.secimIcin = true
                    item.finished.connect(function (customer) {
                        if (formPopup.done) return
                        formPopup.done = true
                        formPopup.answered(customer === undefined ? null : customer)
                        formPopup.close()
                    })
                }
            }
        }
    }
}
