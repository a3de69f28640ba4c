import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of a report breakdown: the title (medium weight), the subtitle under it when there is
// one, the amount in bold at the end and, when the row leads somewhere, a chevron; only then
// does a click (or Enter) open it.
ItemDelegate {
    id: row
    required property string title
    required property string subtitle
    required property string amountText
    required property bool opens

    signal chosen()

    hoverEnabled: opens
    focusPolicy: opens ? Qt.StrongFocus : Qt.NoFocus
    implicitHeight: Math.max(56, implicitContentHeight + 16)
    background: Rectangle {
        color: row.hovered || row.down ? Theme.pressedSurface : "transparent"
        FocusRing { shown: row.visualFocus; gap: -2 }
    }
    onClicked: if (row.opens) row.chosen()
    Keys.onReturnPressed: if (row.opens) row.chosen()
    Keys.onEnterPressed: if (row.opens) row.chosen()

    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                font.weight: Font.Medium
                color: Theme.text
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                font.pixelSize: 12
                color: Theme.mutedText
                elide: Text.ElideRight
            }
        }
        Label {
            text: row.amountText
            font.bold: true
            color: Theme.text
        }
        Label {
            visible: row.opens
            text: "›"
            font.pixelSize: 20
            color: Theme.mutedText
        }
    }
}
