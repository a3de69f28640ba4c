import QtQuick
import Kalvoren

// A multi-line text field; lines sets its height.
LabeledTextField {
    property int lines: 3
    keyboardKind: "multiline"
    maxLines: lines
}
