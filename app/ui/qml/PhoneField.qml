import QtQuick
import Kalvoren

// A mobile-number field shown as "(532) 123 45 67".
LabeledTextField {
    hint: "(5XX) XXX XX XX"
    keyboardKind: "phone"
    formatter: "phone"
    prefixIcon: "☎"
}
