import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A titled card of the detail pages (customer, product): a bold caption and the rows it holds.
Rectangle {
    id: card
    property string caption
    default property alias content: column.data
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider
    ColumnLayout {
        id: column
        x: 16; y: 16
        width: card.width - 32
        spacing: 10
        Label {
            visible: card.caption !== ""
            text: card.caption
            font.weight: Font.DemiBold
            font.pixelSize: 16
            color: Theme.text
        }
    }
}
