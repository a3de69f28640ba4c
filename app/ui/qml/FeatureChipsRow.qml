import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Three things the program does, as three chips of equal width 8 apart: an icon in the primary
// colour above a centred semi-bold caption. The registration screen shows it.
RowLayout {
    id: row
    objectName: "featureChipsRow"
    spacing: 8

    component Chip: Rectangle {
        id: chip
        property string glyph
        property string caption
        Layout.fillWidth: true
        Layout.preferredWidth: 1 // equal shares of the row
        implicitHeight: chipColumn.implicitHeight + 24
        radius: Theme.cornerRadius
        color: Theme.accentSurface
        ColumnLayout {
            id: chipColumn
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 4
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: chip.glyph
                font.pixelSize: 22
                color: Theme.accentText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: chip.caption
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
            }
        }
    }

    Chip { objectName: "featureChipVoice"; glyph: "♪"; caption: qsTr("Sesle kayıt") }
    Chip { objectName: "featureChipBarcode"; glyph: "▦"; caption: qsTr("Barkodlu kasa") }
    Chip { objectName: "featureChipReminder"; glyph: "✉"; caption: qsTr("Borç hatırlatma") }
}
