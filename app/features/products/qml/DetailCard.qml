import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A titled white card of the product detail page; its children stack below the title.
Rectangle {
    id: root
    property string title
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 32
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10
        Label {
            visible: root.title !== ""
            text: root.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.text
        }
    }
}
