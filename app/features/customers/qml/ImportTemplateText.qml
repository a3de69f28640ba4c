import QtQuick
import Kalvoren

// A template of the import screen: read-only text the user can select and copy, in a frame.
AppTextArea {
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAnywhere
    padding: 10
    color: Theme.text
    font.family: "monospace"
    background: Rectangle {
        color: Theme.surface
        border.color: Theme.fieldBorder
        radius: Theme.cornerRadius
    }
}
