pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/stock": the shop's stock overview: the totals, the low-stock shopping list and a search
// over every product, with stock added from any card.
Page {
    id: page
    objectName: "stockScreen"
    Material.accent: Theme.accentStrong

    StockStatusState { id: stock }
    ScreenRouting {
        holder: stock
        onReturned: (route, result) => stock.routeClosed(route)
    }
    PromptHost { prompts: stock.prompts; currency: stock.currency; suffix: stock.currencySuffix; z: 10 }
    Component.onCompleted: stock.load()

    function openAddDialog(productId, title, currentStock) {
        addDialog.productId = productId
        addDialog.title = title
        addDialog.currentStock = currentStock
        amountField.text = ""
        addDialog.open()
        amountField.forceActiveFocus()
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Stok Yönetimi")
        ToolButton {
            objectName: "historyAction"
            text: "↺"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Stok Geçmişi")
            Accessible.name: qsTr("Stok Geçmişi")
            onClicked: stock.openHistory()
        }
        ToolButton {
            objectName: "refreshAction"
            text: "⟳"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Yenile")
            Accessible.name: qsTr("Yenile")
            onClicked: stock.load()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: stock.loading
        visible: running
    }

    component TotalTile: Rectangle {
        id: tile
        property int value
        property string label
        property color tint
        Layout.fillWidth: true
        implicitHeight: 84
        radius: 12
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            anchors.centerIn: parent
            spacing: 2
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: tile.value
                font.pixelSize: 26
                font.weight: Font.Bold
                color: tile.tint
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: tile.label
                font.pixelSize: 13
                color: Theme.mutedText
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        visible: !stock.loading
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding + 72
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.pagePadding
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TotalTile { objectName: "totalProducts"; value: stock.productCount; label: qsTr("Toplam Ürün"); tint: Theme.accentText }
                TotalTile { objectName: "totalLow"; value: stock.lowCount; label: qsTr("Düşük Stok"); tint: Theme.warningText }
                TotalTile { objectName: "totalOut"; value: stock.outCount; label: qsTr("Stokta Yok"); tint: Theme.dangerText }
            }

            // ---- the low-stock shopping list ----
            RowLayout {
                Layout.fillWidth: true
                visible: stock.lowSection === StockStatusState.LowItems
                Label { text: "⚠"; color: Theme.dangerText; font.pixelSize: 18 }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("AZALAN ÜRÜNLER")
                    color: Theme.dangerText
                    font.weight: Font.Bold
                    font.pixelSize: 15
                }
                Label { text: stock.lowCountText; color: Theme.mutedText }
            }
            Label {
                Layout.fillWidth: true
                visible: stock.lowSection === StockStatusState.LowItems
                text: qsTr("Bitmek üzere olanlar. Toptancıya giderken bu listeye bakın.")
                wrapMode: Text.Wrap
                color: Theme.mutedText
            }
            Repeater {
                model: stock.lowStock
                delegate: StockProductCard {
                    onOpened: id => stock.openProduct(id)
                    onAddRequested: (id, title, current) => page.openAddDialog(id, title, current)
                }
            }
            ColumnLayout {
                objectName: "lowStockNote"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: stock.lowSection !== StockStatusState.LowItems
                spacing: 4
                Label { Layout.alignment: Qt.AlignHCenter; text: "✓"; color: Theme.successText; font.pixelSize: 28 }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: stock.lowSection === StockStatusState.NothingLow ? qsTr("Azalan ürün yok")
                                                                            : qsTr("Henüz ürün eklenmemiş")
                    font.weight: Font.Bold
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: stock.lowSection === StockStatusState.NothingLow
                          ? qsTr("Bitmek üzere olan bir şey yok. Bir ürünü aramak için aşağıdaki kutuyu kullanın.")
                          : qsTr("Sağ alttaki + ile ilk ürününüzü ekleyin.")
                    color: Theme.mutedText
                }
            }

            // ---- the search over every product ----
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                SearchField {
                    id: search
                    objectName: "stockSearch"
                    Layout.fillWidth: true
                    hint: qsTr("Tüm ürünlerde ara (isim, barkod)...")
                    text: stock.searchText
                    onEdited: text => stock.searchText = text
                }
                ToolButton {
                    objectName: "clearSearch"
                    visible: stock.searchText !== ""
                    text: "✕"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Aramayı temizle")
                    Accessible.name: qsTr("Aramayı temizle")
                    onClicked: stock.searchText = ""
                }
            }
            EmptyStateView {
                Layout.fillWidth: true
                visible: stock.results === StockStatusState.NoProductsAtAll
                title: qsTr("Stok Durumu")
                message: qsTr("Henüz ürün eklenmemiş")
            }
            EmptyStateView {
                Layout.fillWidth: true
                visible: stock.results === StockStatusState.NoMatch
                preset: EmptyStates.noSearchResults(stock.searchText)
            }
            Repeater {
                model: stock.results === StockStatusState.Matches ? stock.matches : null
                delegate: StockProductCard {
                    onOpened: id => stock.openProduct(id)
                    onAddRequested: (id, title, current) => page.openAddDialog(id, title, current)
                }
            }
        }
    }

    RoundButton {
        objectName: "stockFab"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 56
        height: 56
        text: "+"
        font.pixelSize: 24
        highlighted: true
        Accessible.name: qsTr("Mal Girişi")
        onClicked: stock.openGoodsReceipt("")
    }

    AppDialog {
        id: addDialog
        objectName: "addStockDialog"
        Material.accent: Theme.accentStrong
        property string productId
        property string currentStock
        anchors.centerIn: parent
        width: Math.min(page.width - 32, 420)
        modal: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Label { text: addDialog.currentStock; color: Theme.mutedText }
            LabeledTextField {
                id: amountField
                objectName: "addAmountField"
                Layout.fillWidth: true
                label: qsTr("Eklenecek Miktar")
                keyboardKind: "decimal"
                onSubmitted: addButton.clicked()
            }
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Mal Gir (fiyat/toptancı)")
                flat: true
                onClicked: {
                    addDialog.close()
                    stock.openGoodsReceipt(addDialog.productId)
                }
            }
            Button {
                text: qsTr("İptal")
                flat: true
                onClicked: addDialog.close()
            }
            Button {
                id: addButton
                objectName: "addConfirm"
                text: qsTr("Ekle")
                highlighted: true
                onClicked: if (stock.addStock(addDialog.productId, amountField.text)) addDialog.close()
            }
        }
    }
}
