import QtQuick
import QtQuick.Layouts
import Kalvoren

// This month's collections on overdue credit; an empty zero-size item while there is no figure
// or the user does not manage the business. The home places it with its own state, which
// follows the app's business and team holders:
//   OverdueCollectionCard { cardState: OverdueCollectionCardState {} }
Item {
    id: root

    /// The card's figures.
    required property OverdueCollectionCardState cardState

    visible: cardState.shown
    implicitWidth: cardState.shown ? card.implicitWidth : 0
    implicitHeight: cardState.shown ? card.implicitHeight + 16 : 0

    Rectangle {
        id: card
        visible: root.cardState.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitWidth: content.implicitWidth + 36
        implicitHeight: content.implicitHeight + 36
        radius: 14
        color: Qt.rgba(Theme.positive.r, Theme.positive.g, Theme.positive.b, 0.09)
        border.width: 1
        border.color: Qt.rgba(Theme.positive.r, Theme.positive.g, Theme.positive.b, 0.35)

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 18
            spacing: 0

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                // A coin with an upward arrow: money that came in.
                Rectangle {
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: Theme.positive
                    Text {
                        anchors.centerIn: parent
                        text: "↑"
                        color: Theme.onPrimary
                        font.pixelSize: 13
                        font.bold: true
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: root.cardState.headline
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
            }
            Text {
                objectName: "overdueCollectionAmount"
                Layout.topMargin: 10
                Layout.fillWidth: true
                text: root.cardState.amountText
                color: Theme.positive
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                Layout.topMargin: 6
                Layout.fillWidth: true
                text: root.cardState.customerText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }
}
