import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One "label: value" line of a customer card; with `copyable` a button puts the value on the
// clipboard.
RowLayout {
    id: row
    property string label
    property string value
    property bool copyable: false
    signal copyRequested()
    Layout.fillWidth: true
    spacing: 12
    Label { text: row.label; color: Theme.mutedText; Layout.preferredWidth: 120 }
    Label {
        text: row.value
        color: Theme.text
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    ToolButton {
        visible: row.copyable
        text: "❐"
        focusPolicy: Qt.StrongFocus
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Kopyala")
        Accessible.name: qsTr("Kopyala")
        onClicked: row.copyRequested()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { shown: parent.visualFocus; radius: 6 }
    }
}
