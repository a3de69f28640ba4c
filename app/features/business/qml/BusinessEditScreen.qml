import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/business/edit": the current business's details. Reads the business once, after its first
// frame; closes itself after a save.
Page {
    id: root

    /// The business context; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    property BusinessFormController controller: BusinessFormController {
        businessService: root.business
        editing: true
    }

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    /// Changed fields not saved yet: leaving asks first.
    readonly property bool hasUnsavedChanges: root.controller.guardActive

    /// Back (the arrow, Esc through the router): asks "Değişiklikler Kaydedilmedi" while
    /// there are unsaved changes and leaves only on "Çık".
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return navigator.leave()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                navigator.leave()
        })
    }

    background: Rectangle { color: Theme.pageBackground }

    // The router's back action asks this screen first.
    ScreenLeaveGuard {
        active: root.drivesRouter
        guarding: root.hasUnsavedChanges
        onLeaveRequested: root.requestBack()
    }

    Connections {
        target: root.controller
        function onCloseRequested() { navigator.leave() }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onRefused() { form.revealError(fields.nameInput) }
    }
    // Qt 6.4's linter types the Qt object's callLater method as a plain value.
    Component.onCompleted: Qt.callLater(root.controller.loadCurrent) // qmllint disable type

    header: AppBar {
        title: qsTr("İşletme Ayarları")
        onBackRequested: root.requestBack()
    }

    FormPage {
        id: form
        visible: root.controller.loaded
        anchors.fill: parent
        spacing: 16
        submitAction: () => root.controller.submit()
        footer: AppButton {
            objectName: "saveButton"
            label: qsTr("Değişiklikleri Kaydet")
            isLoading: root.business.isLoading
            onClicked: root.controller.submit()
        }
        BusinessFormFields {
            id: fields
            Layout.fillWidth: true
            controller: root.controller
            showHeading: false
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        z: 90
        isLoading: root.business.isLoading
        message: qsTr("Güncelleniyor...")
    }
}
