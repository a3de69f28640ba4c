import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The footer of a breakdown: its label and the number of records on the left, the total in
// bold in the primary colour on the right.
Rectangle {
    id: footer
    property string label
    property string countText
    property string totalText
    implicitHeight: row.implicitHeight + 24
    color: Theme.surface
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.divider }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { text: footer.label; color: Theme.mutedText }
            Label { objectName: "breakdownCount"; text: footer.countText; color: Theme.mutedText; font.pixelSize: 12 }
        }
        Label {
            objectName: "breakdownTotal"
            Layout.fillWidth: true
            text: footer.totalText
            font.bold: true
            font.pixelSize: 18
            color: Theme.accentText
            horizontalAlignment: Text.AlignRight
        }
    }
}
