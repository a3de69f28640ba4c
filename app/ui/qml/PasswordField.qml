import QtQuick
import Kalvoren

// A password field, labelled "Şifre" unless told otherwise; hidden until the eye is pressed.
LabeledTextField {
    label: "Şifre"
    hint: "••••••••"
    keyboardKind: "visiblePassword"
    obscure: true
    prefixIcon: "✱"
}
