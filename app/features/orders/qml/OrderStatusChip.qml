import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A status as a rounded chip: the status colour at 12 % behind, at 40 % around, its glyph and
// its label in the colour itself.
Rectangle {
    id: chip
    property string text
    property string icon
    property color tone: Theme.accentText

    implicitWidth: chipRow.implicitWidth + 16
    implicitHeight: 26
    radius: 13
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.4)
    RowLayout {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        Label { text: chip.icon; color: chip.tone; font.pixelSize: 12 }
        Label { text: chip.text; color: chip.tone; font.pixelSize: 12; font.weight: Font.DemiBold }
    }
}
