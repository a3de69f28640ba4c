import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/products/quick-entry": barcode → product card → save → next barcode, until "Moddan çık".
// A USB reader types into the barcode field and ends with Enter; in device mode a capture box
// collects the reader's keys. Each new code opens the add form over this page.
Page {
    id: page
    objectName: "quickProductEntryScreen"
    Material.accent: Theme.accentStrong
    /// Route input: the argument "cihaz" starts device mode.
    property bool deviceMode: false

    QuickProductEntry { id: quick; deviceMode: page.deviceMode }
    Component.onCompleted: { quick.start(); focusNext() }
    ScreenRouting { holder: quick }
    PromptHost { prompts: quick.prompts; z: 10 }

    function focusNext() {
        if (quick.busy)
            return
        if (!quick.deviceMode || quick.manualTyping) {
            barcodeField.text = ""
            barcodeField.forceActiveFocus()
        } else {
            captureBox.forceActiveFocus()
        }
    }

    Connections {
        target: quick
        function onReadyForNextCode() { focusLater.restart() }
        function onAddFormRequested(code, businessId, categoryId, unit) {
            const form = addForm.createObject(page, { code: code, businessId: businessId,
                                                      categoryId: categoryId, unit: unit }) as Popup
            form.open()
        }
    }
    // The focus moves once the holder's signal has been handled, not inside it.
    Timer { id: focusLater; interval: 0; onTriggered: page.focusNext() }

    Shortcut { sequence: "F2"; onActivated: { barcodeField.forceActiveFocus() } }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        backEnabled: !quick.busy
        title: qsTr("Hızlı Ürün Ekleme")
        onBackRequested: Router.back()
        ToolButton {
            visible: !LedgerScreenSession.desktop
            enabled: !quick.busy
            text: quick.deviceMode ? qsTr("Kamerayla taramaya dön") : qsTr("Barkod cihazı modu (USB/OTG okuyucu)")
            onClicked: quick.chooseDeviceMode(!quick.deviceMode)
        }
        ToolButton {
            objectName: "leaveQuickEntry"
            enabled: !quick.busy
            text: qsTr("Moddan çık")
            onClicked: Router.back()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * Theme.pagePadding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: (parent.width - width) / 2
            y: Theme.pagePadding
            width: Math.min(parent.width - 2 * Theme.pagePadding, 650)
            spacing: 14

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: quick.deviceMode ? "⌨" : "▥"
                font.pixelSize: 56
                color: Theme.accentText
            }

            ColumnLayout {
                visible: quick.deviceMode
                Layout.fillWidth: true
                spacing: 10
                Label { text: qsTr("Barkod cihazı modu"); font.pixelSize: 18; font.weight: Font.DemiBold; color: Theme.text }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: qsTr("Okuyucuyu telefona OTG kablosuyla takın ve barkodu okutun. Ekrana dokunmanıza gerek yok, klavye açılmaz.")
                }
                Rectangle {
                    id: captureBox
                    objectName: "quick-product-hid-box"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.width: activeFocus ? Theme.focusRingWidth : 1
                    border.color: activeFocus ? Theme.focusRing : Theme.fieldBorder
                    activeFocusOnTab: true
                    Label {
                        anchors.centerIn: parent
                        text: quick.captureText
                        font.pixelSize: 20
                        color: quick.hasCapture ? Theme.text : Theme.hintText
                    }
                    MouseArea { anchors.fill: parent; onClicked: captureBox.forceActiveFocus() }
                    Keys.onPressed: event => { event.accepted = quick.captureKey(event.key, event.text) }
                }
                AppButton {
                    Layout.fillWidth: true
                    enabled: !quick.busy && quick.hasCapture
                    label: qsTr("Ürün bilgilerine geç")
                    onClicked: quick.submitCapture()
                }
                AppButton {
                    textOnly: true
                    enabled: !quick.busy
                    label: quick.manualTyping ? qsTr("Okuyucuya dön") : qsTr("Barkodu elle yazmak istiyorum")
                    onClicked: quick.toggleManualTyping()
                }
            }

            ColumnLayout {
                visible: !quick.deviceMode || quick.manualTyping
                Layout.fillWidth: true
                spacing: 10
                Label {
                    visible: !quick.deviceMode
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("Sıradaki ürünün barkodunu okutun")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Label {
                    visible: !quick.deviceMode
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: qsTr("Barkod → ürün bilgileri → kaydet → sonraki barkod. Siz moddan çıkana kadar devam eder. Her ürün ayrı kaydedilir.")
                }
                LabeledTextField {
                    id: barcodeField
                    objectName: "quick-product-barcode"
                    Layout.fillWidth: true
                    hint: qsTr("Barkod okut veya yaz, Enter’a bas")
                    keyboardKind: "number"
                    enabled: !quick.busy
                    onSubmitted: quick.submitCode(barcodeField.text)
                }
                AppButton {
                    objectName: "quickSubmit"
                    Layout.fillWidth: true
                    enabled: !quick.busy
                    isLoading: quick.busy
                    label: qsTr("Ürün bilgilerine geç")
                    onClicked: quick.submitCode(barcodeField.text)
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
            Label {
                objectName: "quick-product-count"
                text: quick.addedText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Label { visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: quick.duplicateText; color: Theme.warningText }
            Label { visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: quick.lastSavedText; color: Theme.mutedText }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; text: quick.helpText; font.pixelSize: 12; color: Theme.mutedText }
        }
    }

    Component {
        id: addForm
        AppPopup {
            id: popup
            property string code
            property string businessId
            property string categoryId
            property string unit
            property bool exitAfter: false
            property bool done: false
            parent: Overlay.overlay
            width: parent ? parent.width : 800
            height: parent ? parent.height : 600
            padding: 0
            modal: true
            closePolicy: Popup.NoAutoClose
            function answer(result) {
                if (done)
                    return
                done = true
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                quick.finishAddForm(result ? String(result) : "", popup.exitAfter) // qmllint disable unqualified
                close()
            }
            onOpened: formPage.focusName()
            onClosed: { answer(null); destroy() }
            ProductFormPage {
                id: formPage
                anchors.fill: parent
                objectName: "quickAddForm"
                embedded: true
                initialBarcode: popup.code
                expectedBusinessId: popup.businessId
                initialCategoryId: popup.categoryId
                initialUnit: popup.unit
                onFinished: result => popup.answer(result)
                Connections {
                    target: formPage.form
                    function onProductSaved(id, categoryId, unit, exitQuickEntry) {
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        quick.rememberSaved(categoryId, unit) // qmllint disable unqualified
                        popup.exitAfter = exitQuickEntry
                    }
                }
            }
        }
    }
}
