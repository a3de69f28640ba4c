pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/stock/product-history": every stock movement of one product, newest first.
Page {
    id: page
    objectName: "productStockHistoryScreen"
    Material.accent: Theme.accentStrong
    /// Route input.
    property string productId

    ProductStockHistoryState {
        id: history
        productId: page.productId
    }
    Component.onCompleted: history.reload()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: history.title
        ToolButton {
            objectName: "refreshAction"
            text: "⟳"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Yenile")
            Accessible.name: qsTr("Yenile")
            onClicked: history.reload()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: history.status === ProductStockHistoryState.Loading
        visible: running
    }
    ColumnLayout {
        objectName: "historyFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: history.status === ProductStockHistoryState.Failed
        spacing: 8
        Label { Layout.alignment: Qt.AlignHCenter; text: "⚠"; font.pixelSize: 40; color: Theme.dangerText }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: history.errorText
            color: Theme.text
        }
        AppButton {
            Layout.alignment: Qt.AlignHCenter
            label: qsTr("Tekrar Dene")
            onClicked: history.reload()
        }
    }
    ColumnLayout {
        objectName: "emptyHistory"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: history.status === ProductStockHistoryState.Empty
        spacing: 6
        Label { Layout.alignment: Qt.AlignHCenter; text: "↺"; font.pixelSize: 40; color: Theme.mutedText }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Stok hareketi bulunamadı")
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Bu ürün için yapılan stok giriş/çıkışları\nburada listelenecektir")
            color: Theme.mutedText
        }
    }
    AppListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        visible: history.status === ProductStockHistoryState.Loaded
        spacing: 8
        clip: true
        model: history.movements
        ScrollBar.vertical: ScrollBar {}
        delegate: StockMovementCard {
            width: list.width
            productList: true
        }
    }
}
