import QtQuick
import QtQuick.Layouts
import Kalvoren

// "/reset-password": the page a password-recovery link opens. The new password is typed twice
// and saved; then the recovery session ends and the login follows. When records still wait for
// upload the session stays and the start route follows instead (ResetPasswordForm).
LoadingOverlay {
    id: root

    /// The screen's state; made here unless the caller hands one in.
    property ResetPasswordForm form: ResetPasswordForm {}
    readonly property bool hasUnsavedChanges: root.form.hasUnsavedChanges
    property alias drivesRouter: navigator.drivesRouter

    isLoading: root.form.busy
    message: "Şifre güncelleniyor..."

    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }
    Connections {
        target: root.form
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onSucceeded(message) { SnackBars.showSuccess(message) }
        function onLeaveRequested(route) { navigator.go(route, undefined, true) }
    }

    PasswordFormPage {
        anchors.fill: parent
        title: qsTr("Yeni Şifre")
        showBack: false
        onSubmit: root.form.submit()

        PasswordField {
            id: newField
            objectName: "resetNewPassword"
            Layout.fillWidth: true
            label: "Yeni şifre"
            text: root.form.password
            errorMessage: root.form.passwordError
            onEdited: text => root.form.password = text
            onSubmitted: repeatField.forceActiveFocus()
            Component.onCompleted: forceActiveFocus()
        }
        PasswordField {
            id: repeatField
            objectName: "resetRepeatPassword"
            Layout.fillWidth: true
            label: "Yeni şifre (tekrar)"
            text: root.form.repeat
            errorMessage: root.form.repeatError
            onEdited: text => root.form.repeat = text
            onSubmitted: root.form.submit()
        }
    }
}
