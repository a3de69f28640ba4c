import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of a finance list: a symbol, a title with a caption, and an amount at the right. A
// long press, or Delete on the focused row, asks to delete it.
ItemDelegate {
    id: row
    property string glyph
    property string title
    property string caption
    property string amount
    property color amountColor: Theme.text
    signal deleteRequested()
    onPressAndHold: deleteRequested()
    Keys.onDeletePressed: deleteRequested()
    Accessible.name: title + " " + amount
    contentItem: RowLayout {
        spacing: 12
        Label { text: row.glyph; font.pixelSize: 22 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: row.caption
                elide: Text.ElideRight
                color: Theme.mutedText
                font.pixelSize: 12
            }
        }
        Label {
            text: row.amount
            font.weight: Font.Bold
            color: row.amountColor
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
}
