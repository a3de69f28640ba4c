import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One quick action of the dashboard: the icon in a tinted circle above the label.
AbstractButton {
    id: tile
    /// A glyph standing for the action.
    property string glyph
    /// The translated label.
    property string label
    signal tapped()

    Layout.fillWidth: true
    implicitWidth: 96
    implicitHeight: 92
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: label

    background: Rectangle {
        radius: 14
        color: tile.hovered ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: tile.activeFocus; gap: 0 }
    }
    contentItem: ColumnLayout {
        spacing: 6
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Theme.accentSurface
            Label {
                anchors.centerIn: parent
                text: tile.glyph
                color: Theme.accentText
                font.pixelSize: 18
            }
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            color: Theme.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
