import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A labelled one-line (or, with lines above 1, multi-line) text field with a help text and an
// error line under it.
ColumnLayout {
    id: root
    property string label: ""
    property string placeholder: ""
    property string helpText: ""
    property string error: ""
    property int lines: 1
    property int inputHints: Qt.ImhNone
    property alias text: field.text
    readonly property Item input: root.lines > 1 ? area : field
    /// A page that scrolls a focused input into view keeps the label and error line with it.
    readonly property bool isFormField: true

    signal edited(string text)
    signal accepted()

    spacing: 6
    Layout.fillWidth: true

    Label {
        text: root.label
        visible: root.label.length > 0
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
    }
    AppTextField {
        id: field
        visible: root.lines === 1
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        placeholderText: root.placeholder
        color: Theme.text
        inputMethodHints: root.inputHints
        font.pixelSize: 15
        leftPadding: 14
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.color: root.error.length > 0 ? Theme.dangerText
                        : (field.activeFocus ? Theme.primary : Theme.fieldBorder)
            border.width: field.activeFocus ? 2 : 1
        }
    }
    AppTextArea {
        id: area
        visible: root.lines > 1
        Layout.fillWidth: true
        Layout.preferredHeight: 24 * root.lines + 24
        placeholderText: root.placeholder
        wrapMode: TextEdit.Wrap
        font.pixelSize: 15
        text: field.text
        onTextChanged: if (visible && field.text !== text) { field.text = text; root.edited(text) }
        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.color: area.activeFocus ? Theme.primary : Theme.fieldBorder
            border.width: area.activeFocus ? 2 : 1
        }
    }
    Label {
        visible: root.error.length > 0 || root.helpText.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.error.length > 0 ? root.error : root.helpText
        color: root.error.length > 0 ? Theme.dangerText : Theme.mutedText
        font.pixelSize: 13
    }
}
