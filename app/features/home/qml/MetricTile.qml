import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A figure of the dashboard: its label, the value in bold (a grey bar while loading) and a
// caption under it. A tap opens where the figure comes from.
AbstractButton {
    id: tile
    property string label
    property string value
    property string caption
    property color valueColor: Theme.accentText
    property bool loading: false
    signal tapped()

    Layout.fillWidth: true
    padding: 14
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: label + " " + value

    background: Rectangle {
        radius: 14
        color: tile.hovered ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: tile.activeFocus; gap: 0 }
    }
    contentItem: ColumnLayout {
        spacing: 4
        Label {
            Layout.fillWidth: true
            text: tile.label
            color: Theme.mutedText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Rectangle {
            visible: tile.loading
            Layout.preferredWidth: 80
            Layout.preferredHeight: 22
            radius: 6
            color: Theme.divider
        }
        Label {
            objectName: "metricValue"
            visible: !tile.loading
            Layout.fillWidth: true
            text: tile.value
            color: tile.valueColor
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: tile.caption
            color: Theme.mutedText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
