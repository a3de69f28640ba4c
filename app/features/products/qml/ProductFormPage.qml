import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The page around a product form: app bar, the scrolling fields, the save buttons, the
// unsaved-changes question and the progress overlay. ProductAddScreen and ProductEditScreen
// are this page with their route inputs. Embedded (over quick entry or the product picker),
// it hands its result to `finished` instead of leaving the route: the new product's id, or
// null when the user went back without saving.
Page {
    id: page
    Material.accent: Theme.accentStrong
    property string productId
    property string initialBarcode
    property string expectedBusinessId
    property string initialCategoryId
    property string initialUnit
    property bool embedded: false
    readonly property alias form: form
    signal finished(var result)

    ProductForm {
        id: form
        productId: page.productId
        initialBarcode: page.initialBarcode
        expectedBusinessId: page.expectedBusinessId
        initialCategoryId: page.initialCategoryId
        initialUnit: page.initialUnit
    }
    Component.onCompleted: form.start()
    /// Puts the cursor in the name field (the quick entry's form opens on a scanned code, and
    /// the name is what is typed next).
    function focusName() { fields.nameItem.forceActiveFocus() }
    ScreenRouting { holder: form; embedded: page.embedded; onClosed: result => page.finished(result) }
    PromptHost { prompts: form.prompts; z: 10 }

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

    BusyIndicator {
        anchors.centerIn: parent
        running: !form.loaded
        visible: running
    }

    FormPage {
        id: formPage
        anchors.fill: parent
        visible: form.loaded
        focus: true
        submitAction: () => form.save(false)
        footer: ColumnLayout {
            spacing: 8
            AppButton {
                objectName: "saveProduct"
                Layout.fillWidth: true
                label: form.saveLabel
                isLoading: form.saving
                onClicked: form.save(false)
            }
            AppButton {
                objectName: "saveAndExitQuickEntry"
                visible: form.quickEntry
                Layout.fillWidth: true
                outlined: true
                enabled: !form.saving
                label: qsTr("Kaydet ve Hızlı Moddan Çık")
                onClicked: form.save(true)
            }
        }

        ProductFormFields { id: fields; form: form; Layout.fillWidth: true }
    }

    Connections {
        target: form
        function onRefused(field) {
            const item = field === "name" ? fields.nameItem
                       : field === "price" ? fields.priceItem : fields.unitsPerBoxItem
            formPage.revealError(item)
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        isLoading: form.saving
        message: form.editing ? qsTr("Ürün güncelleniyor...") : qsTr("Ürün ekleniyor...")
    }
}
