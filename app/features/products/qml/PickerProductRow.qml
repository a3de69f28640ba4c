import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One product of the picker: the name (two lines at most), a coloured dot with the stock line
// in the same colour, and the sale price.
Rectangle {
    id: root
    /// The row's roles (PickerProductListModel).
    required property string name
    required property int stockLevel
    required property string stockText
    required property string priceText
    signal tapped()

    readonly property color stockColor: stockLevel === PickerProductListModel.OutOfStock ? Theme.dangerText
                                      : stockLevel === PickerProductListModel.LowStock ? Theme.warningText
                                                                                      : Theme.successText

    implicitHeight: Math.max(64, content.implicitHeight + 20)
    color: tap.pressed ? Theme.pressedSurface : Theme.surface

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: root.name
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: 6
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: root.stockColor
                }
                Label {
                    text: root.stockText
                    font.pixelSize: 12
                    color: root.stockColor
                }
            }
        }
        Label {
            text: root.priceText
            font.bold: true
            font.pixelSize: 15
            color: Theme.text
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        height: 1
        color: Theme.divider
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
