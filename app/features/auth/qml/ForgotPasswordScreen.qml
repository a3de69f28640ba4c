import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/forgot-password": asks the backend to send a password-reset link to an address, then says
// where it went. The link brings the user back into the program on "/reset-password".
LoadingOverlay {
    id: root

    /// The screen's state; made here unless the caller hands one in.
    property ForgotPasswordForm form: ForgotPasswordForm {}
    readonly property bool hasUnsavedChanges: root.form.hasUnsavedChanges
    property alias drivesRouter: page.drivesRouter

    isLoading: root.form.busy
    message: "Gönderiliyor..."

    /// Back (the arrow, Esc through the router): asks first while an address is typed.
    function requestBack() {
        if (!root.hasUnsavedChanges)
            return page.navigator.leave()
        Dialogs.confirm(root, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                page.navigator.leave()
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
        function onEmailSentChanged() {
            if (root.form.emailSent)
                sentBack.forceActiveFocus()
            else
                emailField.forceActiveFocus()
        }
    }

    AuthPageScaffold {
        id: page
        anchors.fill: parent
        showBack: true
        title: root.form.emailSent ? qsTr("E-posta Gönderildi!") : qsTr("Şifremi Unuttum")
        subtitle: root.form.emailSent
                  ? qsTr("Şifre sıfırlama bağlantısı aşağıdaki adrese gönderildi:")
                  : qsTr("E-posta adresinizi girin, size şifre sıfırlama bağlantısı gönderelim.")

        // The request view.
        EmailField {
            id: emailField
            objectName: "forgotEmailField"
            visible: !root.form.emailSent
            Layout.fillWidth: true
            text: root.form.email
            errorMessage: root.form.emailError
            onEdited: text => root.form.email = text
            onSubmitted: root.form.submit()
            Component.onCompleted: forceActiveFocus()
        }
        AppButton {
            objectName: "forgotSendButton"
            visible: !root.form.emailSent
            Layout.fillWidth: true
            label: "Sıfırlama Bağlantısı Gönder"
            onClicked: root.form.submit()
        }

        // The sent view.
        Rectangle {
            visible: root.form.emailSent
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 88
            implicitHeight: 88
            radius: 44
            color: Theme.successSurface
            border.color: Theme.successBorder
            Label {
                anchors.centerIn: parent
                text: "✉"
                font.pixelSize: 40
                color: Theme.successText
            }
        }
        Label {
            objectName: "forgotSentAddress"
            visible: root.form.emailSent
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.form.sentAddress
            wrapMode: Text.WrapAnywhere
            font.pixelSize: 17
            font.bold: true
            color: Theme.accentText
        }
        Label {
            visible: root.form.emailSent
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("E-postanızı kontrol edin ve bağlantıya tıklayarak şifrenizi sıfırlayın.")
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }
        AppButton {
            id: sentBack
            objectName: "forgotBackToLogin"
            visible: root.form.emailSent
            Layout.fillWidth: true
            label: "Giriş Sayfasına Dön"
            onClicked: page.navigator.leave()
        }
        AppButton {
            objectName: "forgotSendAgain"
            visible: root.form.emailSent
            Layout.fillWidth: true
            textOnly: true
            label: "Tekrar Gönder"
            onClicked: root.form.showRequestAgain()
        }
    }
}
