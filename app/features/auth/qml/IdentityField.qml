import QtQuick
import QtQuick.Layouts
import Kalvoren

// The identity input of the sign-in and registration forms: a mobile-number field or an
// e-mail field by `kind`, each with its own check. The phone field keeps only digits, blanks,
// "+", "(", ")" and "-", at most 20 of them, and leaves the number as typed.
//   IdentityField { id: identity; kind: "telefon"; onSubmitted: password.forceActiveFocus() }
//   if (identity.validate()) controller.signIn(identity.text, ...)
ColumnLayout {
    id: root

    /// "telefon" or "eposta".
    property string kind: "telefon"
    property alias phoneText: phone.text
    property alias emailText: email.text
    /// The text of the field on show.
    readonly property string text: kind === "telefon" ? phone.text : email.text
    /// The keyboard's action key on the field on show.
    signal submitted()

    /// Checks the field on show; true when its text passes.
    function validate() { return root.kind === "telefon" ? phone.validate() : email.validate() }
    function forceActiveFocus() {
        if (root.kind === "telefon")
            phone.forceActiveFocus()
        else
            email.forceActiveFocus()
    }

    spacing: 0

    LabeledTextField {
        id: phone
        objectName: "identityPhone"
        Layout.fillWidth: true
        visible: root.kind === "telefon"
        label: "Cep telefonu"
        hint: "0532 123 45 67"
        keyboardKind: "phone"
        prefixIcon: "☎"
        validator: t => AuthForms.mobileNumberError(t)
        onEdited: t => {
            const kept = AuthForms.phoneInput(t)
            if (kept !== t)
                phone.text = kept
        }
        onSubmitted: root.submitted()
    }
    EmailField {
        id: email
        objectName: "identityEmail"
        Layout.fillWidth: true
        visible: root.kind === "eposta"
        validator: t => AuthForms.emailError(t)
        onSubmitted: root.submitted()
    }
}
