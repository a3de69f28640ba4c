pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A labelled drop-down over a list of maps; `value` is the chosen entry's value (empty while
// nothing is chosen). Entries show their text as written: an "&" (as in "Fruit & Vegetables")
// is a letter here, never a keyboard shortcut mark.
ColumnLayout {
    id: root
    property string label: ""
    property string helpText: ""
    property string placeholder: ""
    property var model: []
    property string textRole: "label"
    property string valueRole: "key"
    property string value: ""

    signal chosen(string value)

    spacing: 6
    Layout.fillWidth: true

    function indexOfValue(v) {
        for (let i = 0; i < root.model.length; ++i)
            if (root.model[i][root.valueRole] === v)
                return i
        return -1
    }

    Label {
        text: root.label
        visible: root.label.length > 0
        font.pixelSize: 14
        font.bold: true
        color: Theme.text
    }
    ComboBox {
        id: box
        objectName: "choiceBox"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        model: root.model
        textRole: root.textRole
        currentIndex: root.indexOfValue(root.value)
        displayText: currentIndex < 0 ? root.placeholder : currentText
        font.pixelSize: 15
        leftPadding: 14
        onActivated: index => root.chosen(root.model[index][root.valueRole])
        // A menu entry's caption would take "&" for a shortcut mark; a plain label does not.
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: box.highlightedIndex === entry.index
            Accessible.name: entry.modelData[root.textRole]
            contentItem: Label {
                objectName: "choiceEntry"
                text: entry.modelData[root.textRole]
                font: box.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: Theme.text
            }
        }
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
