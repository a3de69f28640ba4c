import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The customer card, one per customer of the list: the initials badge (tinted while the balance
// is not settled), the name, the status mark ("BORÇLU", "BAKİYE YOK", or "ALACAKLI" as written
// in every language), the balance's size in the business's currency with "Borç" or "Alacak",
// and a strip with the day the customer was added and "Detayları Gör". A tap opens the
// customer, a long press (or a right click) the quick actions.
Rectangle {
    id: tile
    required property int index
    required property string name
    required property string initials
    /// +1 owes, 0 settled, -1 in credit: the row's balanceSign, decided in C++.
    required property int balanceSign
    required property string statusMark
    required property string amountText
    required property string amountCaption
    required property string createdText
    /// The row holds the list's keyboard focus: it shows the focus ring.
    property bool showsFocus: false
    signal opened()
    signal longPressed()

    implicitHeight: 104
    radius: 16
    color: Theme.surface
    border.color: Theme.divider
    readonly property color tone: balanceSign > 0 ? Theme.dangerText : (balanceSign < 0 ? Theme.positive : Theme.hintText)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 48; height: 48; radius: 24
                color: tile.balanceSign !== 0 ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15) : Theme.divider
                Label { anchors.centerIn: parent; text: tile.initials; font.weight: Font.Bold; color: tile.balanceSign !== 0 ? Theme.accentText : Theme.mutedText }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: tile.name; font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label { text: tile.statusMark; font.pixelSize: 11; font.weight: Font.DemiBold; color: tile.tone }
            }
            ColumnLayout {
                spacing: 2
                Label { objectName: "tileAmount"; text: tile.amountText; font.weight: Font.Bold; font.pixelSize: 16; color: tile.tone; Layout.alignment: Qt.AlignRight }
                Label { text: tile.amountCaption; visible: text !== ""; font.pixelSize: 11; color: Theme.mutedText; Layout.alignment: Qt.AlignRight }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: tile.createdText; font.pixelSize: 12; color: Theme.mutedText; Layout.fillWidth: true }
            Label { text: qsTr("Detayları Gör") + " ›"; font.pixelSize: 12; color: Theme.accentText }
        }
    }
    FocusRing { shown: tile.showsFocus; gap: 0 }
    MouseArea {
        anchors.fill: parent
        pressAndHoldInterval: 500
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => mouse.button === Qt.RightButton ? tile.longPressed() : tile.opened()
        onPressAndHold: tile.longPressed()
    }
}
