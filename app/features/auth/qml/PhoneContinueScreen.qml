import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/telefonla-devam": a mobile number and its SMS code sign the user in, or open an account on
// the spot. The sign-in intent asks before opening a new account; the sign-up intent ("kayit")
// opens it at once. After the code it asks whether the records kept without an account join
// an existing account, may ask for the shop's name, and opens the first route.
LoadingOverlay {
    id: root
    objectName: "phoneContinueScreen"

    /// The route's arguments: the sign-up intent and a number to fill in.
    property bool kayit: false
    property string numara: ""
    property PhoneContinueState form: PhoneContinueState {}
    property alias drivesRouter: scaffold.drivesRouter
    readonly property alias navigator: scaffold.navigator

    isLoading: root.form.busy
    message: root.form.codeStep ? "Doğrulanıyor..." : "Kod gönderiliyor..."

    function sendCode() {
        if (phone.validate())
            root.form.sendCode(phone.text)
    }
    function verify() {
        if (code.validate())
            root.form.verify(code.text)
    }

    Component.onCompleted: {
        root.form.kayit = root.kayit
        root.form.numara = root.numara
        root.form.start()
        phone.text = root.form.initialPhoneText
        if (root.numara === "")
            phone.forceActiveFocus()
    }
    SignInStateLink {
        target: root.form
        navigator: scaffold.navigator
    }
    Connections {
        target: root.form
        function onCodeCleared() { code.text = "" }
        function onStepChanged() {
            if (root.form.codeStep)
                code.forceActiveFocus()
            else
                phone.forceActiveFocus()
        }
        function onQuestionAsked(question, details) {
            if (question === "notFound")
                notFoundDialog.open()
            else if (question === "merge") {
                mergeDialog.count = details.count
                mergeDialog.open()
            } else if (question === "shopName") {
                if (namePrompt.completion.isNeeded())
                    namePrompt.open()
                else
                    root.form.answer("shopName", true)
            }
        }
    }
    // Back on the code step returns to the number step instead of leaving.
    ScreenLeaveGuard {
        guarding: root.form.codeStep && root.drivesRouter
        onLeaveRequested: root.form.backToNumber()
    }

    AuthPageScaffold {
        id: scaffold
        anchors.fill: parent
        showBack: true
        handlesBack: root.form.codeStep
        onBackPressed: root.form.backToNumber()
        title: root.form.title
        subtitle: root.form.subtitle

        // The number step.
        LabeledTextField {
            id: phone
            objectName: "continuePhone"
            visible: !root.form.codeStep
            Layout.fillWidth: true
            label: "Cep telefonu"
            hint: "0532 123 45 67"
            keyboardKind: "phone"
            prefixIcon: "☎"
            validator: t => root.form.phoneError(t)
            onEdited: t => {
                const kept = AuthForms.phoneInput(t)
                if (kept !== t)
                    phone.text = kept
            }
            onSubmitted: root.sendCode()
        }
        AppButton {
            objectName: "sendSmsButton"
            visible: !root.form.codeStep
            Layout.fillWidth: true
            label: qsTr("SMS kodu gönder")
            isLoading: root.form.busy
            onClicked: root.sendCode()
        }
        AppButton {
            objectName: "usePasswordButton"
            visible: !root.form.codeStep
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: qsTr("E-posta veya şifreyle giriş")
            enabled: !root.form.busy
            onClicked: root.form.usePassword(phone.text)
        }

        // The code step.
        LabeledTextField {
            id: code
            objectName: "continueCode"
            visible: root.form.codeStep
            Layout.fillWidth: true
            label: "SMS doğrulama kodu"
            hint: "123456"
            keyboardKind: "number"
            prefixIcon: "✉"
            validator: t => root.form.codeError(t)
            onEdited: t => {
                const kept = t.replace(/[^0-9]/g, "").slice(0, 6)
                if (kept !== t)
                    code.text = kept
            }
            onSubmitted: root.verify()
        }
        AppButton {
            objectName: "verifySmsButton"
            visible: root.form.codeStep
            Layout.fillWidth: true
            label: qsTr("Doğrula ve Devam Et")
            isLoading: root.form.busy
            onClicked: root.verify()
        }
        AppButton {
            objectName: "continueResendButton"
            visible: root.form.codeStep
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: root.form.resendLabel
            enabled: root.form.resendEnabled
            onClicked: root.form.resendCode(phone.text)
        }
        AppButton {
            objectName: "fixContinueNumberButton"
            visible: root.form.codeStep
            Layout.alignment: Qt.AlignHCenter
            textOnly: true
            label: qsTr("Numaramı düzelteyim")
            enabled: !root.form.busy
            onClicked: root.form.backToNumber()
        }
        ColumnLayout {
            objectName: "continueEmailFallback"
            visible: root.form.codeStep && root.form.showEmailFallback
            Layout.fillWidth: true
            spacing: 8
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
                text: qsTr("Bazı operatörlerde SMS gecikebiliyor. E-postayla da devam edebilirsiniz.")
                color: Theme.mutedText
            }
            AppButton {
                objectName: "continueEmailButton"
                Layout.fillWidth: true
                outlined: true
                label: qsTr("E-postayla devam et")
                enabled: !root.form.busy
                onClicked: root.form.useEmail()
            }
        }
    }

    ConfirmDialog {
        id: notFoundDialog
        objectName: "notFoundDialog"
        parent: Overlay.overlay
        title: "Bu numarayla hesap bulunamadı"
        message: "Daha önce e-posta ve şifreyle giriş yapıyorsanız \"Şifreyle giriş\"i seçin. Yoksa bu numarayla yeni defterinizi açalım."
        confirmLabel: "Yeni defter aç"
        cancelLabel: "Şifreyle giriş"
        onAnswered: answer => root.form.answer("notFound",
            answer === true ? "yeni" : answer === false ? "sifre" : undefined)
    }
    ConfirmDialog {
        id: mergeDialog
        objectName: "mergeDialog"
        property int count: 0
        parent: Overlay.overlay
        // Only an answer closes it; Escape counts as no answer, which adds the records.
        closePolicy: Popup.CloseOnEscape
        title: "Bu bilgisayardaki kayıtlar eklensin mi?"
        message: Tr.text("Hesap açmadan girdiğiniz {0} kayıt bu bilgisayarda duruyor. Hesabınıza eklersek bütün cihazlarınızda görünür.", Tr.language, [mergeDialog.count])
        confirmLabel: "Hesabıma ekle"
        cancelLabel: "Ekleme"
        onAnswered: answer => root.form.answer("merge", answer === false ? false : true)
    }
    BusinessNamePrompt {
        id: namePrompt
        objectName: "continueNamePrompt"
        parent: Overlay.overlay
        onClosed: root.form.answer("shopName", true)
    }
}
