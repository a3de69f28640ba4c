import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// An equal-width action tile of the customer page ("Ara", "E-posta", "Döküm").
ItemDelegate {
    id: tile
    property string glyph
    property string title
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 72
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle { radius: Theme.cornerRadius; color: tile.down ? Theme.pressedSurface : Theme.surface; border.color: Theme.divider }
    FocusRing { shown: tile.visualFocus; gap: -3 }
    contentItem: Column {
        spacing: 4
        Label { anchors.horizontalCenter: parent.horizontalCenter; text: tile.glyph; font.pixelSize: 22; color: Theme.accentText }
        Label { anchors.horizontalCenter: parent.horizontalCenter; text: tile.title; font.weight: Font.DemiBold; color: Theme.text }
    }
}
