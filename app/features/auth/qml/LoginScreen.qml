import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/login": the password sign-in with a mobile number or an e-mail address. After the sign-in
// an older phone account confirms its number on the code screen, then the businesses load and
// the whole stack is replaced by the first route for them. "Şifremi Unuttum" opens the SMS
// reset above this screen (a number, or nothing typed in Turkish) or the e-mail reset.
LoadingOverlay {
    id: root
    objectName: "loginScreen"

    /// The identifier to start with (the route's argument).
    property string notice: ""
    property LoginForm form: LoginForm {}
    property alias drivesRouter: scaffold.drivesRouter
    readonly property alias navigator: scaffold.navigator

    isLoading: root.form.busy
    message: "Giriş yapılıyor..."

    function submit() {
        const idOk = identifier.validate()
        const pwOk = password.validate()
        if (idOk && pwOk)
            root.form.submit(identifier.text, password.text)
    }

    Component.onCompleted: {
        if (root.notice !== "") {
            identifier.text = root.notice
            Qt.callLater(password.forceActiveFocus) // qmllint disable type
        } else {
            identifier.forceActiveFocus()
        }
    }
    SignInStateLink {
        target: root.form
        navigator: scaffold.navigator
    }
    Connections {
        target: root.form
        function onWrongNumberNotice(message) {
            SnackBars.dismiss()
            wrongNotice.text = message
            wrongNotice.visible = true
            noticeTimer.restart()
        }
        function onIdentifierRenewed(number) {
            identifier.text = number
            password.text = ""
            password.forceActiveFocus()
        }
        function onQuestionAsked(question, details) {
            if (question === "phoneCode")
                codeLoader.active = true
            else if (question === "phoneReset") {
                resetLoader.startNumber = details.number
                resetLoader.active = true
            }
        }
    }
    Timer {
        id: noticeTimer
        interval: 8000
        onTriggered: wrongNotice.visible = false
    }

    AuthPageScaffold {
        id: scaffold
        anchors.fill: parent
        showBack: true
        eyebrow: qsTr("Tekrar hoş geldiniz")
        title: qsTr("Defterinize dönün.")
        subtitle: qsTr("Telefon numaranız ya da e-postanızla giriş yapın.")

        LabeledTextField {
            id: identifier
            objectName: "loginIdentifier"
            Layout.fillWidth: true
            label: "Telefon veya e-posta"
            hint: root.form.identifierHint(LocaleProvider.languageCode)
            keyboardKind: "email"
            prefixIcon: "☺"
            validator: t => root.form.identifierError(t)
            onSubmitted: password.forceActiveFocus()
        }
        PasswordField {
            id: password
            objectName: "loginPassword"
            Layout.fillWidth: true
            validator: t => t === "" ? "Şifre zorunludur" : ""
            onSubmitted: root.submit()
        }
        AppButton {
            objectName: "forgotPasswordButton"
            Layout.alignment: Qt.AlignRight
            textOnly: true
            label: qsTr("Şifremi Unuttum")
            onClicked: root.form.forgotPassword(identifier.text, LocaleProvider.languageCode)
        }
        AppButton {
            objectName: "loginButton"
            Layout.fillWidth: true
            label: qsTr("Giriş Yap")
            isLoading: root.form.busy
            onClicked: root.submit()
        }
        Rectangle {
            id: wrongNotice
            objectName: "wrongNumberNotice"
            property alias text: noticeText.text
            visible: false
            Layout.fillWidth: true
            implicitHeight: noticeRow.implicitHeight + 24
            radius: 12
            color: Theme.dangerSurface
            RowLayout {
                id: noticeRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Label {
                    id: noticeText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.text
                }
                AppButton {
                    objectName: "noticeRegisterButton"
                    textOnly: true
                    label: qsTr("Kayıt Ol")
                    onClicked: {
                        wrongNotice.visible = false
                        scaffold.navigator.go("/register", undefined, false)
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Label {
                text: qsTr("Hesabınız yok mu?")
                color: Theme.mutedText
            }
            AppButton {
                objectName: "toRegisterButton"
                textOnly: true
                label: qsTr("Kayıt Olun")
                onClicked: scaffold.navigator.replace("/register", undefined)
            }
        }
        EncryptedLedgerNote {
            Layout.alignment: Qt.AlignHCenter
        }
    }

    Loader {
        id: codeLoader
        objectName: "loginCodeLoader"
        anchors.fill: parent
        active: false
        z: 200
        sourceComponent: PhoneCodeScreen {
            linkMode: true
        }
        onLoaded: (codeLoader.item as PhoneCodeScreen).drivesRouter = root.drivesRouter
    }
    Connections {
        target: codeLoader.item as PhoneCodeScreen
        function onFinished(result) {
            codeLoader.active = false
            root.form.answer("phoneCode", result)
        }
    }
    Loader {
        id: resetLoader
        objectName: "loginResetLoader"
        property string startNumber: ""
        anchors.fill: parent
        active: false
        z: 200
        sourceComponent: PhonePasswordResetScreen {}
        onLoaded: {
            const screen = resetLoader.item as PhonePasswordResetScreen
            screen.drivesRouter = root.drivesRouter
            screen.initialNumber = resetLoader.startNumber
            screen.start()
        }
    }
    Connections {
        target: resetLoader.item as PhonePasswordResetScreen
        function onFinished(number) {
            resetLoader.active = false
            root.form.answer("phoneReset", number)
        }
    }
}
