import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One stock movement in a history list: the direction icon, the title, the date and the
// optional lines; the business's list also shows the quantity, unit and price at the right.
Rectangle {
    id: card
    required property bool incoming
    required property string title
    required property string dateText
    required property string unitPriceText
    required property string notesText
    required property string invoiceText
    required property string quantityText
    required property string unitText
    required property string priceText
    /// The product's own list writes the quantity in the title.
    property bool productList: false
    readonly property color tint: incoming ? Theme.positive : Theme.dangerText

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.color: Theme.divider

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: card.incoming ? Theme.successSurface : Theme.dangerSurface
            Label {
                anchors.centerIn: parent
                text: card.incoming ? "↓" : "↑"
                font.pixelSize: 20
                font.weight: Font.Bold
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.title
                font.weight: Font.Bold
                font.pixelSize: 15
                color: card.productList ? card.tint : Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label { text: card.dateText; font.pixelSize: 12; color: Theme.mutedText }
            Label {
                visible: card.unitPriceText !== ""
                text: card.unitPriceText
                font.pixelSize: 12
                color: Theme.mutedText
            }
            Label {
                Layout.fillWidth: true
                visible: card.notesText !== ""
                text: card.notesText
                font.pixelSize: 12
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Label {
                visible: card.invoiceText !== ""
                text: card.invoiceText
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
        ColumnLayout {
            visible: !card.productList
            spacing: 0
            Label {
                Layout.alignment: Qt.AlignRight
                text: card.quantityText
                font.pixelSize: 20
                font.weight: Font.Bold
                color: card.tint
            }
            Label { Layout.alignment: Qt.AlignRight; text: card.unitText; font.pixelSize: 12; color: Theme.mutedText }
            Label {
                Layout.alignment: Qt.AlignRight
                visible: card.priceText !== ""
                text: card.priceText
                font.pixelSize: 12
                color: Theme.mutedText
            }
        }
    }
}
