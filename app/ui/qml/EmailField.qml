import QtQuick
import Kalvoren

// An e-mail field, labelled "E-posta" unless told otherwise.
LabeledTextField {
    label: "E-posta"
    hint: "ornek@eposta.com"
    keyboardKind: "email"
    prefixIcon: "✉"
}
