pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A labelled drop-down over one of BusinessCatalog's lists; `value` is the chosen entry's key
// (empty while nothing is chosen). Entries show their text as written: an "&" (as in "Fruit & Vegetables")
// is a letter here, never a keyboard shortcut mark.
ColumnLayout {
    id: root
    property string label: ""
    property string helpText: ""
    property string placeholder: ""
    /// One of BusinessCatalog's lists (a BusinessOptionListModel).
    property var model: null
    /// Entries show their key (a currency code) instead of their label.
    property bool showsKey: false
    property string value: ""

    signal chosen(string value)

    spacing: 6
    Layout.fillWidth: true

    Label {
        text: root.label
        visible: root.label.length > 0
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
    }
    AppComboBox {
        id: box
        objectName: "choiceBox"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        model: root.model
        textRole: root.showsKey ? "key" : "label"
        currentIndex: root.model ? root.model.rowOfKey(root.value) : -1
        displayText: currentIndex < 0 ? root.placeholder : currentText
        font.pixelSize: 15
        leftPadding: 14
        onActivated: index => root.chosen(root.model.keyAt(index))
        entryName: "choiceEntry"
        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.color: box.activeFocus ? Theme.primary : Theme.fieldBorder
            border.width: box.activeFocus ? 2 : 1
        }
    }
    Label {
        visible: root.helpText.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.helpText
        color: Theme.mutedText
        font.pixelSize: 13
    }
}
