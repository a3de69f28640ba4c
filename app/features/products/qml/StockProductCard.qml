import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One product card of the stock screen: name, SKU, the stock badge and the price; at the right
// the quantity, the unit and the add button. Tapping the card opens the product.
Rectangle {
    id: card
    required property string id
    required property string name
    required property string skuText
    required property string badge
    required property bool alert
    required property string priceText
    required property string quantityText
    required property string unitText
    required property string dialogTitle
    required property string currentStockText

    signal opened(string productId)
    signal addRequested(string productId, string title, string currentStock)

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.color: Theme.divider

    TapHandler { onTapped: card.opened(card.id) }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 10
            color: Theme.accentSurface
            Label {
                anchors.centerIn: parent
                text: "▦"
                font.pixelSize: 22
                color: Theme.accentText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.name
                font.weight: Font.Bold
                font.pixelSize: 15
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                visible: card.skuText !== ""
                text: card.skuText
                font.pixelSize: 12
                color: Theme.mutedText
            }
            RowLayout {
                spacing: 8
                Rectangle {
                    visible: card.badge !== ""
                    radius: 6
                    color: Theme.dangerSurface
                    implicitWidth: badgeLabel.implicitWidth + 12
                    implicitHeight: badgeLabel.implicitHeight + 4
                    Label {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: card.badge
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: Theme.dangerText
                    }
                }
                Label {
                    text: card.priceText
                    font.pixelSize: 13
                    color: Theme.mutedText
                }
            }
        }
        ColumnLayout {
            spacing: 0
            Label {
                Layout.alignment: Qt.AlignRight
                text: card.quantityText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: card.alert ? Theme.dangerText : Theme.text
            }
            Label {
                Layout.alignment: Qt.AlignRight
                text: card.unitText
                font.pixelSize: 11
                color: Theme.mutedText
            }
        }
        RoundButton {
            objectName: "addStockButton"
            text: "+"
            font.pixelSize: 18
            Accessible.name: qsTr("Stok Ekle")
            onClicked: card.addRequested(card.id, card.dialogTitle, card.currentStockText)
        }
    }
}
