import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of the settings list: a tinted glyph, a title, the line under it and a chevron, or
// a switch in place of the chevron. Enter and a click press it.
ItemDelegate {
    id: tile
    property string glyph
    property string title
    property string subtitle
    property color tint: Theme.accentText
    property bool danger: false
    /// A switch row: the switch shows `checked`; toggled() carries the asked value.
    property bool isSwitch: false
    property bool switchOn: false
    /// A row that only shows something has no chevron.
    property bool showChevron: true
    signal toggled(bool on)

    Layout.fillWidth: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    Accessible.name: tile.title
    onClicked: if (tile.isSwitch && tile.enabled) tile.toggled(!tile.switchOn)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        color: tile.down || tile.hovered ? Theme.pressedSurface : "transparent"
        FocusRing { shown: tile.visualFocus; radius: 4 }
    }
    contentItem: RowLayout {
        spacing: 14
        opacity: tile.enabled ? 1 : 0.55
        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 10
            color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.12)
            Label {
                anchors.centerIn: parent
                text: tile.glyph
                font.pixelSize: 18
                color: tile.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.Medium
                color: tile.danger ? Theme.dangerText : Theme.text
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: tile.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
        Switch {
            objectName: tile.objectName + "Switch"
            visible: tile.isSwitch
            checked: tile.switchOn
            enabled: tile.enabled
            focusPolicy: Qt.NoFocus
            onToggled: {
                const asked = checked
                checked = Qt.binding(function () { return tile.switchOn })
                tile.toggled(asked)
            }
        }
        Label {
            visible: !tile.isSwitch && tile.showChevron
            text: "›"
            font.pixelSize: 20
            color: Theme.mutedText
        }
    }
}
