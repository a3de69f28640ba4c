import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A caption over a large value ("Satış Fiyatı" / "₺25,00") inside a detail card.
ColumnLayout {
    id: root
    property string caption
    property string value
    property color valueColor: Theme.text
    spacing: 2
    Label { text: root.caption; color: Theme.mutedText; font.pixelSize: 12 }
    Label {
        text: root.value
        color: root.valueColor
        font.pixelSize: 20
        font.weight: Font.Bold
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
}
