import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/email-verification": the six-digit code sent to the address waiting for confirmation. The
// sixth digit starts the check by itself; a new code may be asked for after 60 s; "Farklı bir
// hesapla devam et" signs out and opens the welcome screen.
LoadingOverlay {
    id: root
    objectName: "emailVerificationScreen"

    property EmailVerificationState form: EmailVerificationState {}
    property alias drivesRouter: scaffold.drivesRouter
    readonly property alias navigator: scaffold.navigator

    isLoading: root.form.busy
    message: "İşleniyor..."

    Component.onCompleted: codeField.forceActiveFocus()
    SignInStateLink {
        target: root.form
        navigator: scaffold.navigator
    }

    AuthPageScaffold {
        id: scaffold
        anchors.fill: parent
        title: ""

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 20
            color: Theme.accentSurface
            Accessible.role: Accessible.Graphic
            Accessible.name: Tr.text("E-posta doğrulama", Tr.language)
            Label {
                anchors.centerIn: parent
                text: "✉"
                font.pixelSize: 34
                color: Theme.accentText
            }
        }
        Label {
            objectName: "verificationTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("E-postanızı Doğrulayın")
            font.pixelSize: 26
            font.weight: Font.Black
            color: Theme.text
        }
        Label {
            objectName: "verificationExplanation"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.form.explanation
            color: Theme.mutedText
        }
        AppTextField {
            id: codeField
            objectName: "emailCodeField"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            placeholderText: "000000"
            inputMethodHints: Qt.ImhDigitsOnly
            font.pixelSize: 28
            font.bold: true
            font.letterSpacing: 10
            Accessible.name: Tr.text("Doğrulama kodu", Tr.language)
            onTextEdited: {
                const kept = root.form.codeInput(codeField.text)
                if (kept !== codeField.text)
                    codeField.text = kept
                if (codeField.text.length === 6)
                    root.form.submitEmailCode(codeField.text)
            }
            onAccepted: root.form.submitEmailCode(codeField.text)
        }
        AppButton {
            objectName: "verifyEmailButton"
            Layout.fillWidth: true
            label: qsTr("Doğrula")
            isLoading: root.form.busy
            onClicked: root.form.submitEmailCode(codeField.text)
        }
        AppButton {
            objectName: "resendEmailButton"
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: root.form.resendLabel
            enabled: root.form.resendEnabled
            onClicked: root.form.resendEmailCode()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.fieldBorder
        }
        AppButton {
            objectName: "otherAccountButton"
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: qsTr("Farklı bir hesapla devam et")
            onClicked: root.form.leaveEmailVerification()
        }
    }
}
