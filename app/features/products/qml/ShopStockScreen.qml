import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/shop-stock": goods that arrive in boxes, cases or packets put on the shelf stock in pieces,
// and the business's products with their stock.
Page {
    id: page
    objectName: "shopStockScreen"
    Material.accent: Theme.accentStrong

    ShopStockState {
        id: shop
        canManageProducts: TeamService.canManageProducts
    }
    PromptHost { prompts: shop.prompts; currency: shop.currency; suffix: shop.currencySuffix; z: 10 }
    Component.onCompleted: shop.start()

    // A typed entry is not dropped by going back without asking.
    LeaveGuard {
        id: guard
        active: shop.hasEntries
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), answer => {
            if (answer === true)
                guard.leave()
        })
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Dükkan Stok")
    }

    Label {
        objectName: "noBusiness"
        anchors.centerIn: parent
        visible: shop.status === ShopStockState.NoBusiness
        text: qsTr("Önce işletme seçin.")
        color: Theme.mutedText
    }
    Label {
        anchors.centerIn: parent
        visible: shop.status === ShopStockState.Failed
        text: qsTr("Stok yüklenemedi.")
        color: Theme.dangerText
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: shop.status === ShopStockState.Loading
        visible: running
    }

    // The form and the heading scroll away as the header of the products' list, which makes only
    // the rows in view however many products the business has. Qt 6.4's ListView makes no header
    // from a bound component ("Component is not ready"), so this file is not bound; its header and
    // rows reach the screen's ids, which the linter cannot tie to them.
    // qmllint disable unqualified
    AppListView {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        visible: shop.status === ShopStockState.Ready
        clip: true
        spacing: 10
        ScrollBar.vertical: ScrollBar {}
        model: shop.products
        // No current row: a list that follows one would scroll the form out of view. The form
        // is at the top when the screen shows its stock, and stays there while it grows (an
        // error line) until the list is scrolled.
        currentIndex: -1
        onVisibleChanged: if (visible) positionViewAtBeginning()

        header: Item {
            width: scroller.width
            height: column.implicitHeight + Theme.pagePadding + 10
            onHeightChanged: if (scroller.contentY <= scroller.originY + 1) scroller.positionViewAtBeginning()
            ColumnLayout {
                id: column
                x: (scroller.width - width) / 2
                y: Theme.pagePadding
                width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                spacing: 10

                Label {
                    Layout.fillWidth: true
                    text: shop.businessName
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Kutu, koli veya paket girişleri ürün stoğuna adet olarak eklenir. Mevcut miktarın üzerine ekleme yapılır.")
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                }

                // ---- the entry form ----
                ColumnLayout {
                    objectName: "shopStockForm"
                    Layout.fillWidth: true
                    visible: shop.canManageProducts
                    enabled: !shop.busy
                    spacing: 8
                    Label { text: qsTr("Ürün seçin"); color: Theme.mutedText }
                    AppComboBox {
                        objectName: "productChoice"
                        Layout.fillWidth: true
                        model: shop.choices
                        textRole: "name"
                        currentIndex: shop.choiceIndex
                        onActivated: index => shop.choose(index)
                    }
                    LabeledTextField {
                        objectName: "productNameField"
                        Layout.fillWidth: true
                        visible: shop.newProduct
                        label: qsTr("Ürün adı")
                        text: shop.productName
                        onEdited: text => shop.productName = text
                    }
                    Label { text: qsTr("Giriş birimi"); color: Theme.mutedText }
                    AppComboBox {
                        objectName: "entryUnitChoice"
                        Layout.fillWidth: true
                        // The units are keys ("adet", "koli"): shown in the current language.
                        model: shop.entryUnits.map(unit => Tr.text(unit, Tr.language))
                        currentIndex: shop.entryUnitIndex
                        onActivated: index => shop.entryUnitIndex = index
                    }
                    LabeledTextField {
                        objectName: "quantityField"
                        Layout.fillWidth: true
                        label: shop.quantityLabel
                        keyboardKind: "decimal"
                        text: shop.quantityText
                        onEdited: text => shop.quantityText = text
                    }
                    LabeledTextField {
                        objectName: "piecesField"
                        Layout.fillWidth: true
                        visible: shop.askPieces
                        label: shop.piecesLabel
                        keyboardKind: "decimal"
                        text: shop.piecesText
                        onEdited: text => shop.piecesText = text
                    }
                    Label {
                        objectName: "previewText"
                        text: shop.previewText
                        font.weight: Font.Bold
                        color: Theme.accentText
                    }
                    LabeledTextField {
                        objectName: "purchaseField"
                        Layout.fillWidth: true
                        label: shop.purchaseLabel
                        keyboardKind: "decimal"
                        formatter: "money"
                        text: shop.purchaseText
                        onEdited: text => shop.purchaseText = text
                    }
                    LabeledTextField {
                        objectName: "saleField"
                        Layout.fillWidth: true
                        label: shop.saleLabel
                        keyboardKind: "decimal"
                        formatter: "money"
                        text: shop.saleText
                        onEdited: text => shop.saleText = text
                        onSubmitted: shop.submit()
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Fiyatlar adet fiyatına çevrilir. Boş bırakılan fiyat mevcut üründe korunur, yeni üründe 0 olur.")
                        wrapMode: Text.Wrap
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                    Label {
                        objectName: "shopStockError"
                        Layout.fillWidth: true
                        visible: shop.errorText !== ""
                        text: shop.errorText
                        wrapMode: Text.Wrap
                        color: Theme.dangerText
                    }
                    AppButton {
                        objectName: "addToStock"
                        Layout.fillWidth: true
                        label: shop.busy ? qsTr("Kaydediliyor…") : qsTr("Stoğa ekle")
                        enabled: !shop.busy
                        onClicked: shop.submit()
                    }
                }

                // ---- the products with their stock ----
                Label {
                    Layout.topMargin: 8
                    text: shop.listHeading
                    font.weight: Font.Bold
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    visible: shop.products.count === 0
                    text: qsTr("Henüz ürün yok. İlk ürününüzü yukarıdan ekleyin.")
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                }
            }
        }
        footer: Item { width: scroller.width; height: 33 }

        delegate: Rectangle {
            id: shelfRow
            required property string id
            required property string name
            required property string stockText
            required property string purchaseText
            required property string saleText
            required property bool selectable
            x: (scroller.width - width) / 2
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            implicitHeight: shelfLayout.implicitHeight + 20
            radius: 10
            color: Theme.surface
            border.color: Theme.divider
            TapHandler { onTapped: shop.selectProduct(shelfRow.id) }
            RowLayout {
                id: shelfLayout
                anchors.fill: parent
                anchors.margins: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: shelfRow.name
                        font.weight: Font.DemiBold
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                    Label { text: shelfRow.stockText; color: Theme.mutedText }
                }
                ColumnLayout {
                    visible: shelfRow.purchaseText !== ""
                    spacing: 2
                    Label { Layout.alignment: Qt.AlignRight; text: shelfRow.purchaseText; color: Theme.mutedText; font.pixelSize: 12 }
                    Label { Layout.alignment: Qt.AlignRight; text: shelfRow.saleText; color: Theme.text; font.pixelSize: 12 }
                }
            }
        }
    }
    // qmllint enable unqualified
}
