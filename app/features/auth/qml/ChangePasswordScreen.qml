import QtQuick
import QtQuick.Layouts
import Kalvoren

// "/change-password": a signed-in user sets a new password after the current one is checked
// by the backend. Closes with "Şifreniz güncellendi"; stays filled after any failure.
LoadingOverlay {
    id: root

    /// The screen's state; made here unless the caller hands one in.
    property ChangePasswordForm form: ChangePasswordForm {}
    readonly property bool hasUnsavedChanges: root.form.hasUnsavedChanges
    property alias drivesRouter: navigator.drivesRouter

    isLoading: root.form.busy
    message: "Şifre güncelleniyor..."

    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    /// Back (the arrow, Esc through the router): asks first while something is typed.
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return navigator.leave()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                navigator.leave()
        })
    }

    ScreenLeaveGuard {
        active: root.drivesRouter
        guarding: root.hasUnsavedChanges
        onLeaveRequested: root.requestBack()
    }
    Connections {
        target: root.form
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onCloseRequested() { navigator.leave() }
    }

    PasswordFormPage {
        anchors.fill: parent
        title: qsTr("Şifre Değiştir")
        onSubmit: root.form.submit()
        onBackClicked: root.requestBack()

        PasswordField {
            objectName: "changeCurrentPassword"
            Layout.fillWidth: true
            label: "Mevcut şifreniz"
            text: root.form.current
            errorMessage: root.form.currentError
            onEdited: text => root.form.current = text
            onSubmitted: newField.forceActiveFocus()
            Component.onCompleted: forceActiveFocus()
        }
        PasswordField {
            id: newField
            objectName: "changeNewPassword"
            Layout.fillWidth: true
            label: "Yeni şifre"
            text: root.form.password
            errorMessage: root.form.passwordError
            onEdited: text => root.form.password = text
            onSubmitted: repeatField.forceActiveFocus()
        }
        PasswordField {
            id: repeatField
            objectName: "changeRepeatPassword"
            Layout.fillWidth: true
            label: "Yeni şifre (tekrar)"
            text: root.form.repeat
            errorMessage: root.form.repeatError
            onEdited: text => root.form.repeat = text
            onSubmitted: root.form.submit()
        }
    }
}
