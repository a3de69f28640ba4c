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

    /// The screen moves the app's router itself; a host that routes by the signals turns it off.
    property bool drivesRouter: true
    signal backRequested()

    /// Changed fields not saved yet: leaving asks first.
    readonly property bool hasUnsavedChanges: root.controller.guardActive

    /// Back (the arrow, Esc through the router): asks "Değişiklikler Kaydedilmedi" while
    /// there are unsaved changes and leaves only on "Çık".
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return root.leave()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                root.leave()
        })
    }

    /// Leaves the screen without asking and tells the host.
    function leave() {
        root.backRequested()
        if (root.drivesRouter)
            Router.pop()
    }

    background: Rectangle { color: AccountStyle.background }

    // The router's back action asks this screen first.
    Loader {
        active: root.drivesRouter
        sourceComponent: LeaveGuard {
            active: root.hasUnsavedChanges
            onLeaveRequested: root.requestBack()
        }
    }

    Connections {
        target: root.controller
        function onCloseRequested() { root.leave() }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onRefused() { form.revealError(fields.nameInput) }
    }
    Component.onCompleted: Qt.callLater(root.controller.loadCurrent)

    header: ToolBar {
        height: 60
        background: Rectangle { color: AccountStyle.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            ToolButton {
                objectName: "backButton"
                text: "←"
                font.pixelSize: 22
                Accessible.name: qsTr("Geri")
                onClicked: root.requestBack()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("İşletme Ayarları")
                font.pixelSize: 20
                font.bold: true
                color: AccountStyle.text
            }
        }
    }

    FormPage {
        id: form
        visible: root.controller.loaded
        anchors.fill: parent
        spacing: 16
        submitAction: () => root.controller.submit()
        footer: AccountButton {
            objectName: "saveButton"
            text: qsTr("Değişiklikleri Kaydet")
            busy: root.business.isLoading
            onClicked: root.controller.submit()
        }
        BusinessFormFields {
            id: fields
            Layout.fillWidth: true
            controller: root.controller
            showHeading: false
        }
    }

    BusyOverlay {
        busy: root.business.isLoading
        text: qsTr("Güncelleniyor...")
    }
}
