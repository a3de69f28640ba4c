import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One product of the picker: the name (two lines at most), a coloured dot with the stock line
// in the same colour, and the sale price.
Rectangle {
    id: root
    property var product: ({})
    signal tapped()

    readonly property color stockColor: product.stockLevel === "out" ? "#D32F2F"
                                      : product.stockLevel === "low" ? "#D98E04" : "#2E7D32"

    implicitHeight: Math.max(64, content.implicitHeight + 20)
    color: tap.pressed ? "#F3F6FB" : "#FFFFFF"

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
                text: root.product.name || ""
                font.pixelSize: 15
                font.weight: Font.Medium
                color: "#1A1A1A"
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
                    text: root.product.stockText || ""
                    font.pixelSize: 12
                    color: root.stockColor
                }
            }
        }
        Label {
            text: root.product.priceText || ""
            font.bold: true
            font.pixelSize: 15
            color: "#1A1A1A"
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        height: 1
        color: "#ECEEF1"
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
