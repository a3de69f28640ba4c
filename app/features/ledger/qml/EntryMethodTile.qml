import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One way of writing an entry as a card: the glyph in a tinted box, the title and a line on
// what the way does. A button to the keyboard too: Tab reaches it, the focus ring shows, and
// Space, Enter or Return choose it.
//
//   EntryMethodTile { iconText: "✎"; title: qsTr("Yaz"); subtitle: ...; onClicked: ... }
AbstractButton {
    id: tile
    property string iconText
    property string title
    property string subtitle

    implicitHeight: Math.max(76, implicitContentHeight + topPadding + bottomPadding)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()

    // No ids inside: contentItem is a deferred property.
    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: Theme.cornerRadius
            color: Theme.accentSurface
            Label {
                anchors.centerIn: parent
                text: tile.iconText
                font.pixelSize: 24
                color: Theme.accentText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.text
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: tile.subtitle
                font.pixelSize: 13
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
        }
        Label {
            text: "›"
            font.pixelSize: 24
            color: Theme.hintText
        }
    }

    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14

    background: Rectangle {
        radius: Theme.cornerRadius
        color: tile.down ? Theme.pressedSurface : (tile.hovered ? Theme.fieldFill : Theme.surface)
        border.width: 1
        border.color: Theme.fieldBorder
        FocusRing { shown: tile.visualFocus }
    }
}
