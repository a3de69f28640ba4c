import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A small figure card of the customer list: a caption in capitals and a value.
Rectangle {
    id: card
    property string caption
    property string value
    property color accent: Theme.primary
    Layout.fillWidth: true
    implicitHeight: 76
    radius: 14
    color: Theme.surface
    border.color: Theme.divider
    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6
        Label { text: card.caption; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.mutedText }
        Label { objectName: "summaryValue"; text: card.value; font.pixelSize: 20; font.weight: Font.Bold; color: card.accent }
    }
}
