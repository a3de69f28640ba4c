import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/create-business": a new business with all its details. Open to a signed-in user without
// a business or who owns one; a staff member of somebody else's business is told so.
Page {
    id: root

    /// The business context; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    property BusinessFormController controller: BusinessFormController {
        businessService: root.business
    }
    /// Typed input and nothing created yet: leaving asks first (the shell's back guard).
    readonly property bool hasUnsavedChanges: root.controller.guardActive

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    /// Back (the arrow, Esc through the router): asks "Değişiklikler Kaydedilmedi" while
    /// there is unsaved input and leaves only on "Çık".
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
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onRefused() { form.revealError(fields.nameInput) }
    }

    header: AppBar {
        title: root.controller.mayCreate ? qsTr("Yeni İşletme") : qsTr("İşletme")
        onBackRequested: root.requestBack()
    }

    ColumnLayout {
        visible: !root.controller.mayCreate
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Label {
            objectName: "createRefusal"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.controller.refusalText
            font.pixelSize: 16
            color: Theme.mutedText
        }
        AppButton {
            objectName: "openAccount"
            visible: root.controller.needsAccount
            Layout.alignment: Qt.AlignHCenter
            label: qsTr("Ücretsiz hesap aç")
            onClicked: Router.push("/telefonla-devam", { "kayit": true })
        }
    }

    FormPage {
        id: form
        visible: root.controller.mayCreate
        anchors.fill: parent
        spacing: 16
        submitAction: () => root.controller.submit()
        footer: AppButton {
            objectName: "createButton"
            label: qsTr("İşletme Oluştur")
            isLoading: root.business.isLoading
            onClicked: root.controller.submit()
        }
        BusinessFormFields {
            id: fields
            Layout.fillWidth: true
            controller: root.controller
        }
    }

    LoadingOverlay {
        anchors.fill: parent
        z: 90
        isLoading: root.business.isLoading
        message: qsTr("İşletme oluşturuluyor...")
    }
}
