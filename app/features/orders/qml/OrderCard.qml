import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One order in a list: dealer and status chip, delivery day and total. Enter or a click opens it.
Rectangle {
    id: card
    property string dealerName
    property string statusText
    property string statusIcon
    property color statusColor
    property string deliveryText
    property string totalText
    signal activated()

    implicitHeight: cardColumn.implicitHeight + 24
    radius: 14
    color: Theme.surface
    border.color: activeFocus ? Theme.primary : Theme.divider
    border.width: activeFocus ? 2 : 1
    activeFocusOnTab: true
    Keys.onReturnPressed: card.activated()
    Keys.onEnterPressed: card.activated()
    Accessible.role: Accessible.Button
    Accessible.name: dealerName

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
    ColumnLayout {
        id: cardColumn
        x: 14; y: 12; width: parent.width - 28
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: card.dealerName
                font.weight: Font.DemiBold
                font.pixelSize: 16
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            OrderStatusChip { text: card.statusText; icon: card.statusIcon; tone: card.statusColor }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Label { text: "▦"; color: Theme.mutedText; font.pixelSize: 12 }
            Label { Layout.fillWidth: true; text: card.deliveryText; color: Theme.mutedText; elide: Text.ElideRight }
            Label { text: card.totalText; font.bold: true; color: Theme.text }
        }
    }
}
