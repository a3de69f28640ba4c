import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One row of the product list: picture, name, barcode, stock badge and price, and the stock
// with its unit on the right. `product` is a product map (ProductProvider.products).
Rectangle {
    id: root
    property var product: ({})
    property string currency: "TRY"
    signal tapped()

    readonly property string stockLevel: product.stockLevel || "in"
    readonly property bool atOrBelowMinimum: Number(product.stockQuantity) <= Number(product.minStockLevel)

    implicitHeight: 88
    color: tapArea.pressed ? Theme.pressedSurface : Theme.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        ProductPicture {
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            radius: 10
            source: root.product.imageUrl || ""
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Label {
                Layout.fillWidth: true
                text: root.product.name || ""
                font.bold: true
                font.pixelSize: 15
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.text
            }
            Label {
                visible: !!root.product.barcode
                text: Tr.fill(qsTr("Barkod: {0}"), [root.product.barcode || ""])
                font.pixelSize: 12
                color: Theme.mutedText
            }
            RowLayout {
                spacing: 8
                StockBadge {
                    visible: root.stockLevel === "low"
                    text: qsTr("DÜŞÜK STOK")
                }
                StockBadge {
                    visible: root.stockLevel === "out"
                    text: qsTr("STOKTA YOK")
                }
                Label {
                    text: ProductFormat.money(Number(root.product.price || 0), root.currency)
                    font.bold: true
                    font.pixelSize: 14
                    color: Theme.text
                }
            }
        }

        ColumnLayout {
            spacing: 0
            Label {
                Layout.alignment: Qt.AlignRight
                objectName: "stockQuantity"
                text: ProductFormat.quantity(Number(root.product.stockQuantity || 0))
                font.bold: true
                font.pixelSize: 18
                color: root.atOrBelowMinimum ? Theme.dangerText : Theme.text
            }
            Label {
                Layout.alignment: Qt.AlignRight
                text: ProductFormat.unitLabel(root.product.unit || "adet")
                font.pixelSize: 11
                color: Theme.mutedText
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 92
        height: 1
        color: Theme.divider
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
