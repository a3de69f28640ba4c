import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The SMS code that confirms a number: after a phone sign-up (the registration waits for its
// answer), or for an account that still owes its number's code (link mode; above every page
// while the root view demands it). It cannot be left by the back action: it ends with a
// confirmed number, or in sign-up mode when the user gives up waiting for the SMS.
AuthPageScaffold {
    id: root
    objectName: "phoneCodeScreen"

    property bool linkMode: false
    property bool overlay: false
    property PhoneCodeState form: PhoneCodeState {}
    /// The screen's answer: true (confirmed), "epostayaGec" or "numarayiDuzelt".
    signal finished(var result)

    title: root.form.title
    subtitle: root.form.subtitle
    showBack: false

    function check() {
        if (codeField.validate())
            root.form.verify(codeField.text)
    }

    Component.onCompleted: {
        root.form.linkMode = root.linkMode
        root.form.overlay = root.overlay
        root.form.start()
        codeField.forceActiveFocus()
    }
    SignInStateLink {
        target: root.form
        navigator: root.navigator
    }
    Connections {
        target: root.form
        function onVerified() { root.finished(true) }
        function onGaveUp(choice) { root.finished(choice) }
        function onCodeCleared() { codeField.text = "" }
    }

    LabeledTextField {
        id: codeField
        objectName: "codeField"
        Layout.fillWidth: true
        label: "SMS doğrulama kodu"
        hint: "123456"
        keyboardKind: "number"
        prefixIcon: "✉"
        validator: t => root.form.codeError(t)
        onEdited: t => {
            const kept = t.replace(/[^0-9]/g, "").slice(0, 6)
            if (kept !== t)
                codeField.text = kept
        }
        onSubmitted: root.check()
    }
    AppButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        label: qsTr("Doğrula ve Devam Et")
        isLoading: root.form.busy
        onClicked: root.check()
    }
    AppButton {
        objectName: "resendButton"
        Layout.alignment: Qt.AlignHCenter
        textOnly: true
        label: root.form.resendLabel
        enabled: root.form.resendEnabled
        onClicked: root.form.resend()
    }
    ColumnLayout {
        objectName: "smsHelp"
        visible: root.form.helpShown
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.fieldBorder
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("SMS gelmedi mi?")
            font.bold: true
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Bazı operatörlerde SMS gecikebiliyor. Numaranızı kontrol edin ya da e-postayla devam edin.")
            color: Theme.mutedText
        }
        AppButton {
            objectName: "emailInsteadButton"
            Layout.fillWidth: true
            outlined: true
            iconText: "✉"
            label: qsTr("E-postayla devam et")
            enabled: !root.form.busy
            onClicked: root.form.giveUp("epostayaGec")
        }
        AppButton {
            objectName: "fixNumberButton"
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: qsTr("Numaramı düzelteyim")
            enabled: !root.form.busy
            onClicked: root.form.giveUp("numarayiDuzelt")
        }
    }
}
