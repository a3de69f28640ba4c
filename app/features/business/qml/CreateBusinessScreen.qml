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

    /// The screen moves the app's router itself; a host that routes by the signals turns it off.
    property bool drivesRouter: true
    signal navigationRequested(string route, var argument, bool clearStack)
    signal backRequested()

    /// Back (the arrow, Esc through the router): asks "Değişiklikler Kaydedilmedi" while
    /// there is unsaved input and leaves only on "Çık".
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return root.leave()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                root.leave()
        })
    }

    /// Opens a route (clearing every earlier one when asked) and tells the host.
    function go(route, argument, clearStack) {
        root.navigationRequested(route, argument, clearStack)
        if (root.drivesRouter)
            clearStack ? Router.resetTo(route, argument) : Router.push(route, argument)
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
        function onHomeRequested() { root.go("/home", undefined, true) }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onRefused() { form.revealError(fields.nameInput) }
    }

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
                onClicked: root.requestBack()
            }
            Label {
                Layout.fillWidth: true
                text: root.controller.mayCreate ? qsTr("Yeni İşletme") : qsTr("İşletme")
                font.pixelSize: 20
                font.bold: true
                color: AccountStyle.text
            }
        }
    }

    Label {
        visible: !root.controller.mayCreate
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Personel çalışma alanında işletme oluşturulamaz.")
        font.pixelSize: 16
        color: AccountStyle.secondaryText
    }

    FormPage {
        id: form
        visible: root.controller.mayCreate
        anchors.fill: parent
        spacing: 16
        submitAction: () => root.controller.submit()
        footer: AccountButton {
            objectName: "createButton"
            text: qsTr("İşletme Oluştur")
            busy: root.business.isLoading
            onClicked: root.controller.submit()
        }
        BusinessFormFields {
            id: fields
            Layout.fillWidth: true
            controller: root.controller
        }
    }

    BusyOverlay {
        busy: root.business.isLoading
        text: qsTr("İşletme oluşturuluyor...")
    }
}
