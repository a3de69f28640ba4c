import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Şifremi Unuttum" of a phone account, shown above the login screen: the number, then the
// SMS code with the new password. On success it hands the number back to the login screen;
// the back control and Escape close it without an answer.
AuthPageScaffold {
    id: root
    objectName: "phonePasswordResetScreen"

    /// The login screen's identifier, the number to start with.
    property string initialNumber: ""
    property PhonePasswordResetForm form: PhonePasswordResetForm {}
    /// The screen closed: the renewed number, or "" when nothing was renewed.
    signal finished(string number)

    title: qsTr("Şifremi Unuttum")
    showBack: true
    handlesBack: true
    onBackPressed: root.finished("")
    focus: true
    Keys.onEscapePressed: root.finished("")

    function sendCode() {
        if (numberField.validate())
            root.form.sendCode(numberField.text)
    }
    function save() {
        // Every field shows its message, so each check runs before the answer is read.
        const codeOk = codeField.validate()
        const passwordOk = newPassword.validate()
        const repeatOk = repeat.validate()
        if (codeOk && passwordOk && repeatOk)
            root.form.saveNewPassword(numberField.text, codeField.text, newPassword.text, repeat.text)
    }

    /// Puts the starting number into the field and gives it the keyboard.
    function start() {
        numberField.text = root.initialNumber
        numberField.forceActiveFocus()
    }
    Component.onCompleted: root.start()
    SignInStateLink {
        target: root.form
        navigator: root.navigator
    }
    Connections {
        target: root.form
        function onRenewed(number) { root.finished(number) }
        function onCodeSentChanged() {
            if (root.form.codeSent) {
                codeField.text = ""
                codeField.forceActiveFocus()
            } else {
                codeField.text = ""
                numberField.forceActiveFocus()
            }
        }
    }

    // Step one: the number.
    Label {
        visible: !root.form.codeSent
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: qsTr("Kayıtlı cep numaranızı yazın. Numaranıza 6 haneli bir kod göndereceğiz.")
        color: Theme.mutedText
    }
    LabeledTextField {
        id: numberField
        objectName: "resetNumberField"
        visible: !root.form.codeSent
        Layout.fillWidth: true
        label: "Cep numarası"
        hint: "0532 123 45 67"
        keyboardKind: "phone"
        prefixIcon: "☎"
        validator: t => AuthForms.mobileNumberError(t)
        onSubmitted: root.sendCode()
    }
    AppButton {
        objectName: "sendResetCodeButton"
        visible: !root.form.codeSent
        Layout.fillWidth: true
        label: qsTr("Kod Gönder")
        isLoading: root.form.working
        onClicked: root.sendCode()
    }

    // Step two: the code and the new password.
    Label {
        objectName: "resetSentText"
        visible: root.form.codeSent
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.form.sentText
        color: Theme.mutedText
    }
    LabeledTextField {
        id: codeField
        objectName: "resetCodeField"
        visible: root.form.codeSent
        Layout.fillWidth: true
        label: "SMS kodu"
        hint: "6 haneli kod"
        keyboardKind: "number"
        prefixIcon: "✉"
        validator: t => root.form.codeError(t)
        onEdited: t => {
            const kept = t.replace(/[^0-9]/g, "").slice(0, 6)
            if (kept !== t)
                codeField.text = kept
        }
        onSubmitted: newPassword.forceActiveFocus()
    }
    PasswordField {
        id: newPassword
        objectName: "resetNewPassword"
        visible: root.form.codeSent
        Layout.fillWidth: true
        label: "Yeni şifre"
        validator: t => AuthForms.passwordError(t)
        onSubmitted: repeat.forceActiveFocus()
    }
    PasswordField {
        id: repeat
        objectName: "resetRepeat"
        visible: root.form.codeSent
        Layout.fillWidth: true
        label: "Yeni şifre (tekrar)"
        validator: t => root.form.repeatError(t, newPassword.text)
        onSubmitted: root.save()
    }
    AppButton {
        objectName: "saveResetButton"
        visible: root.form.codeSent
        Layout.fillWidth: true
        label: qsTr("Şifreyi Kaydet")
        isLoading: root.form.working
        onClicked: root.save()
    }
    AppButton {
        objectName: "resendResetButton"
        visible: root.form.codeSent
        Layout.alignment: Qt.AlignHCenter
        textOnly: true
        label: qsTr("Kod gelmedi, tekrar gönder")
        enabled: !root.form.working
        onClicked: root.form.backToNumber()
    }
}
