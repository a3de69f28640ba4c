import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One card of the product grid: the picture with a price badge over its lower edge, then the
// name and a secondary line. The card is handed the product's stored category id; the caller
// may resolve it to `categoryName`, which the secondary line shows.
Rectangle {
    id: root
    /// The product's row; null for a moment while the grid lets go of its model.
    property var product: ({})
    property string currency: "TRY"
    property string categoryName: ""
    signal tapped()

    implicitWidth: 180
    implicitHeight: 220
    radius: 12
    color: Theme.surface
    border.color: Theme.divider
    clip: true

    ProductPicture {
        id: picture
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 1
        height: (root.height - 2) * 3 / 5
        radius: 11
        color: Theme.accentSurface
        source: root.product ? root.product.imageUrl || "" : ""
    }

    Rectangle {
        anchors.left: picture.left
        anchors.bottom: picture.bottom
        anchors.margins: 8
        radius: 6
        color: Theme.primary
        implicitWidth: price.implicitWidth + 14
        implicitHeight: price.implicitHeight + 6
        Label {
            id: price
            anchors.centerIn: parent
            text: ProductFormat.money(Number(root.product ? root.product.price || 0 : 0), root.currency)
            color: Theme.onPrimary
            font.bold: true
            font.pixelSize: 13
        }
    }

    ColumnLayout {
        anchors.top: picture.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: root.product ? root.product.name || "" : ""
            font.bold: true
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            text: root.categoryName
            font.pixelSize: 12
            elide: Text.ElideRight
            color: Theme.mutedText
        }
        Item { Layout.fillHeight: true }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
