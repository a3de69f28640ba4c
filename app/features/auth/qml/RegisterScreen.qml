import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/register": a free account with a mobile number or an e-mail address and a password. A
// phone sign-up that still owes its SMS code shows the code screen above the form; an
// identity that already has an account is tried with the password, else the account-exists
// dialog offers the sign-in or the reset.
LoadingOverlay {
    id: root
    objectName: "registerScreen"

    property RegisterForm form: RegisterForm {}
    /// The screen moves the app's router itself; tests route by the navigator's signals.
    property alias drivesRouter: scaffold.drivesRouter
    readonly property alias navigator: scaffold.navigator

    isLoading: root.form.busy
    message: "Hesap oluşturuluyor..."

    function submit() {
        const idOk = identity.validate()
        const pwOk = password.validate()
        if (idOk && pwOk)
            root.form.submit()
    }

    SignInStateLink {
        target: root.form
        navigator: scaffold.navigator
    }
    Connections {
        target: root.form
        function onPhoneFocusRequested() { identity.forceActiveFocus() }
        function onEmailFocusRequested() { Qt.callLater(identity.forceActiveFocus) } // qmllint disable type
        function onValidationFailed() {
            identity.validate()
            password.validate()
        }
        function onQuestionAsked(question, details) {
            if (question === "phoneCode")
                codeLoader.active = true
            else if (question === "accountExists") {
                existsDialog.isPhone = details.isPhone === true
                existsDialog.open()
            }
        }
    }

    AuthPageScaffold {
        id: scaffold
        anchors.fill: parent
        showBack: true
        eyebrow: qsTr("Ücretsiz hesap")
        title: qsTr("Hadi defterinizi açalım.")
        subtitle: qsTr("Ücretsiz hesap; kredi kartı gerekmez.")

        Rectangle {
            objectName: "registrationMethodCard"
            Layout.fillWidth: true
            implicitHeight: methodColumn.implicitHeight + 32
            radius: 14
            color: Theme.accentSurface
            ColumnLayout {
                id: methodColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                Label {
                    text: qsTr("Nasıl kayıt olmak istersiniz?")
                    font.bold: true
                    color: Theme.text
                }
                IdentityKindSwitch {
                    Layout.fillWidth: true
                    kind: root.form.kind
                    onKindChosen: k => root.form.kind = k
                }
                IdentityField {
                    id: identity
                    Layout.fillWidth: true
                    kind: root.form.kind
                    onPhoneTextChanged: root.form.phoneText = identity.phoneText
                    onEmailTextChanged: root.form.emailText = identity.emailText
                    onSubmitted: password.forceActiveFocus()
                }
                RowLayout {
                    visible: root.form.kind === "telefon"
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 18
                        height: 18
                        radius: 9
                        color: Theme.primary
                        Label {
                            anchors.centerIn: parent
                            text: "i"
                            font.bold: true
                            font.pixelSize: 12
                            color: "white"
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Theme.mutedText
                        text: qsTr("Bu numara gerçek telefon kimliğiniz olur; e-posta adresine dönüştürülmez. Kayıt için SMS doğrulama kodu göndeririz.")
                    }
                }
            }
        }
        PasswordField {
            id: password
            objectName: "registerPassword"
            Layout.fillWidth: true
            validator: t => AuthForms.passwordError(t)
            onTextChanged: root.form.passwordText = password.text
            onSubmitted: root.submit()
        }
        RowLayout {
            objectName: "passwordWarning"
            visible: root.form.passwordWarning !== ""
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: "⚠"
                color: Theme.warningText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 13
                text: root.form.passwordWarning
                color: Theme.warningText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { glyph: "◉", text: qsTr("Sesle kayıt") },
                    { glyph: "▥", text: qsTr("Barkodlu kasa") },
                    { glyph: "✓", text: qsTr("Borç hatırlatma") }
                ]
                Rectangle {
                    id: tile
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 72
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.fieldBorder
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: parent.width - 12
                        spacing: 4
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: tile.modelData.glyph
                            font.pixelSize: 20
                            color: Theme.accentText
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: tile.modelData.text
                            font.pixelSize: 12
                            color: Theme.text
                        }
                    }
                }
            }
        }
        Label {
            objectName: "termsLine"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.mutedText
            textFormat: Text.StyledText
            // One sentence around the button's name and the link, so each language orders it.
            text: Tr.text("\"{0}\"a dokunarak {1}'nı kabul etmiş olursunuz.", Tr.language,
                [Tr.text("Ücretsiz Hesap Aç", Tr.language), "<u><b><font color=\"" + Theme.primary
                    + "\">" + Tr.text("Kullanım Koşulları ve Gizlilik Politikası", Tr.language)
                    + "</font></b></u>"])
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: scaffold.navigator.go("/settings/privacy-policy", undefined, false)
            }
        }
        AppButton {
            objectName: "registerButton"
            Layout.fillWidth: true
            label: qsTr("Ücretsiz Hesap Aç")
            isLoading: root.form.busy
            onClicked: root.submit()
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Label {
                text: qsTr("Zaten hesabınız var mı?")
                color: Theme.mutedText
            }
            AppButton {
                objectName: "toLoginButton"
                textOnly: true
                label: qsTr("Giriş Yapın")
                onClicked: scaffold.navigator.replace("/login", undefined)
            }
        }
    }

    ConfirmDialog {
        id: existsDialog
        objectName: "accountExistsDialog"
        property bool isPhone: false
        parent: Overlay.overlay
        icon: "☺"
        title: existsDialog.isPhone ? "Bu numarayla hesabınız var" : "Bu e-postayla hesabınız var"
        message: "Şifre eşleşmedi. Şifrenizle giriş yapın ya da şifrenizi sıfırlayın."
        confirmLabel: "Giriş Yap"
        cancelLabel: "Şifremi Unuttum"
        onAnswered: answer => root.form.answer("accountExists",
            answer === true ? "giris" : answer === false ? "sifre" : undefined)
    }

    // The SMS code of a phone sign-up, above the form until it answers.
    Loader {
        id: codeLoader
        objectName: "registerCodeLoader"
        anchors.fill: parent
        active: false
        z: 200
        sourceComponent: PhoneCodeScreen {
            linkMode: false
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
}
