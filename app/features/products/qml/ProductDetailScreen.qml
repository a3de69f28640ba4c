import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/products/detail": one product with its prices, identifiers, stock state and dates, and the
// actions on it. The purchase price shows only to owners and admins.
Page {
    id: page
    objectName: "productDetailScreen"
    Material.accent: Theme.accentStrong
    /// Route input.
    property string productId

    ProductDetailState {
        id: detail
        productId: page.productId
        canManageProducts: TeamService.canManageProducts
    }
    ScreenRouting {
        holder: detail
        onReturned: (route, result) => detail.routeClosed(route, result)
    }
    PromptHost { prompts: detail.prompts; currency: detail.currency; suffix: detail.currencySuffix; z: 10 }
    Component.onCompleted: detail.reload()

    readonly property color stockColor: detail.stockState === ProductDetailState.InStock ? Theme.positive
                                      : detail.stockState === ProductDetailState.Critical ? Theme.warningText
                                      : Theme.dangerText

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        title: detail.name
        onBackRequested: Router.back()
        ToolButton {
            objectName: "favoriteButton"
            visible: detail.status === ProductDetailState.Loaded
            text: detail.isFavorite ? "★" : "☆"
            font.pixelSize: 22
            Material.foreground: detail.isFavorite ? Theme.warningText : Theme.appBarForeground
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Favori")
            Accessible.name: qsTr("Favori")
            onClicked: detail.toggleFavorite()
        }
        ToolButton {
            objectName: "menuButton"
            visible: detail.status === ProductDetailState.Loaded
            text: "⋮"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Menüyü göster")
            Accessible.name: qsTr("Menüyü göster")
            onClicked: actions.open()
            AppMenu {
                id: actions
                MenuItem {
                    objectName: "labelAction"
                    text: qsTr("Barkod / Etiket")
                    onTriggered: detail.printLabels()
                }
                MenuItem {
                    text: qsTr("Düzenle")
                    visible: detail.canManageProducts
                    height: visible ? implicitHeight : 0
                    onTriggered: detail.edit()
                }
                MenuItem {
                    objectName: "deleteAction"
                    text: qsTr("Sil")
                    visible: detail.canManageProducts
                    height: visible ? implicitHeight : 0
                    Material.foreground: Theme.dangerText
                    onTriggered: detail.remove()
                }
                MenuItem {
                    text: qsTr("Stok Geçmişi")
                    onTriggered: detail.history()
                }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: detail.status === ProductDetailState.Loading
        visible: running
    }
    Label {
        objectName: "notFound"
        anchors.centerIn: parent
        visible: detail.status === ProductDetailState.NotFound
        text: qsTr("Ürün bulunamadı")
        color: Theme.mutedText
        font.pixelSize: 16
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: detail.status === ProductDetailState.Loaded
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.pagePadding
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            spacing: 12

            // ---- picture, name, stock chip, category ----
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                ProductPicture {
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                    radius: 12
                    source: detail.imageUrl
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        objectName: "productName"
                        Layout.fillWidth: true
                        text: detail.name
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: Theme.text
                    }
                    Rectangle {
                        objectName: "stockChip"
                        implicitWidth: chipLabel.implicitWidth + 20
                        implicitHeight: 26
                        radius: 13
                        color: Qt.rgba(page.stockColor.r, page.stockColor.g, page.stockColor.b, 0.14)
                        Label {
                            id: chipLabel
                            anchors.centerIn: parent
                            text: detail.stockStateText
                            color: page.stockColor
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                    }
                    Label {
                        objectName: "categoryLine"
                        visible: detail.categoryText !== ""
                        text: detail.categoryText
                        color: Theme.mutedText
                    }
                }
            }
            Label {
                visible: detail.description !== ""
                Layout.fillWidth: true
                text: detail.description
                wrapMode: Text.Wrap
                color: Theme.text
            }

            // ---- prices ----
            DetailCard {
                Layout.fillWidth: true
                caption: qsTr("Fiyatlandırma")
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    DetailFigure {
                        objectName: "purchasePrice"
                        visible: detail.showPurchasePrice
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: qsTr("Alış Fiyatı")
                        value: detail.purchasePriceText
                    }
                    DetailFigure {
                        objectName: "salePrice"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: qsTr("Satış Fiyatı")
                        value: detail.salePriceText
                        valueColor: Theme.accentText
                    }
                }
                DetailLine {
                    visible: detail.discountPriceText !== ""
                    Layout.fillWidth: true
                    caption: qsTr("İndirimli Fiyat")
                    value: detail.discountPriceText
                }
                Label { text: detail.taxText; color: Theme.mutedText; font.pixelSize: 12 }
            }

            // ---- identifiers and unit ----
            DetailCard {
                Layout.fillWidth: true
                caption: qsTr("Detaylar")
                DetailLine { visible: detail.barcode !== ""; Layout.fillWidth: true; caption: qsTr("Barkod"); value: detail.barcode }
                DetailLine { visible: detail.sku !== ""; Layout.fillWidth: true; caption: qsTr("SKU"); value: detail.sku }
                DetailLine { Layout.fillWidth: true; caption: qsTr("Birim"); value: detail.unitText }
                DetailLine { visible: detail.caseText !== ""; Layout.fillWidth: true; caption: qsTr("Koli"); value: detail.caseText }
            }

            // ---- stock ----
            DetailCard {
                Layout.fillWidth: true
                caption: qsTr("Stok Bilgileri")
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    DetailFigure {
                        objectName: "stockFigure"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: qsTr("Mevcut Stok")
                        value: detail.stockText
                        valueColor: page.stockColor
                    }
                    DetailFigure {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: qsTr("Min. Stok Seviyesi")
                        value: detail.minStockText
                    }
                }
            }

            // ---- dates ----
            DetailCard {
                Layout.fillWidth: true
                DetailLine { Layout.fillWidth: true; caption: qsTr("Oluşturulma"); value: detail.createdText }
                DetailLine { Layout.fillWidth: true; caption: qsTr("Son Güncelleme"); value: detail.updatedText }
                DetailLine { visible: detail.syncedText !== ""; Layout.fillWidth: true; caption: qsTr("Son Senkronizasyon"); value: detail.syncedText }
            }

            // ---- actions ----
            AppButton {
                objectName: "receiveGoods"
                Layout.fillWidth: true
                label: qsTr("Mal Gir")
                onClicked: detail.receiveGoods()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppButton {
                    objectName: "updateStock"
                    Layout.fillWidth: true
                    outlined: true
                    label: qsTr("Stok Güncelle")
                    onClicked: stockDialog.open()
                }
                AppButton {
                    objectName: "editProduct"
                    Layout.fillWidth: true
                    outlined: true
                    label: qsTr("Düzenle")
                    onClicked: detail.edit()
                }
            }
            AppButton {
                objectName: "stockHistory"
                Layout.fillWidth: true
                textOnly: true
                label: qsTr("Stok Geçmişi")
                onClicked: detail.history()
            }
        }
    }

    // "Stok Güncelle" in the app's one kit: its dialog shape, field and buttons.
    AppDialog {
        id: stockDialog
        objectName: "stockDialog"
        title: qsTr("Stok Güncelle")
        modal: true
        dim: true
        Material.accent: Theme.accentStrong
        anchors.centerIn: parent
        width: Math.min(page.width - 32, 380)
        padding: 24
        background: Rectangle { radius: 16; color: Theme.surface }
        header: Label {
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            text: stockDialog.title
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.text
            elide: Text.ElideRight
        }
        onOpened: {
            stockField.text = detail.stockInput
            const input = stockField.input as TextField
            input.selectAll()
            stockField.forceActiveFocus()
        }
        function confirm() {
            // A text that is not a number keeps the dialog open.
            if (detail.setStock(stockField.text))
                stockDialog.close()
        }
        LabeledTextField {
            id: stockField
            objectName: "stockDialogField"
            anchors.left: parent.left
            anchors.right: parent.right
            hint: "Yeni Stok Miktarı"
            keyboardKind: "number"
            onSubmitted: stockDialog.confirm()
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "cancelStock"
                Layout.bottomMargin: 16
                textOnly: true
                label: "İptal"
                onClicked: stockDialog.close()
            }
            AppButton {
                objectName: "confirmStock"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                label: "Güncelle"
                onClicked: stockDialog.confirm()
            }
        }
    }
}
