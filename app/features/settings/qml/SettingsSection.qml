import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A titled group of settings rows on one card.
ColumnLayout {
    id: section
    property string title
    default property alias rows: card.data
    Layout.fillWidth: true
    spacing: 6

    Label {
        visible: section.title !== ""
        text: section.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.accentText
        leftPadding: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 8
        radius: Theme.cornerRadius
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: card
            x: 0
            y: 4
            width: parent.width
            spacing: 0
        }
    }
}
