pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/products": the catalogue of the current business, searched, filtered by category, ordered
// and paged by the shared list state, as rows or as cards. Staff without the product right see
// the list only; the add and scan actions belong to those who may manage products.
Page {
    id: page
    objectName: "productListScreen"
    /// The screen stands inside the home shell: its title bar opens the side menu.
    property bool showsMenu: false
    /// The app bar shows the search field.
    property bool searching: false

    /// The side menu's button was pressed; the home shell opens the menu.
    signal menuRequested()

    ProductListScreenState { id: listState; canManageProducts: TeamService.canManageProducts }
    ScreenRouting {
        holder: listState
        onReturned: (route, result) => listState.routeClosed(route, result)
    }
    Component.onCompleted: listState.reload()

    function leaveSearch() {
        searching = false
        searchField.text = ""
        listState.typeSearch("")
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showMenu: page.showsMenu && !page.searching
        menuObjectName: "productsMenuButton"
        showBack: page.searching || (!page.showsMenu && Router.depth > 1)
        showTitle: !page.searching
        titleObjectName: "screenTitle"
        title: qsTr("Ürünler")
        onMenuRequested: page.menuRequested()
        onBackRequested: page.searching ? page.leaveSearch() : Router.back()
        SearchField {
            id: searchField
            objectName: "productSearch"
            visible: page.searching
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            hint: qsTr("Ürün ara (isim, barkod)...")
            onEdited: text => listState.typeSearch(text)
            Keys.onEscapePressed: page.leaveSearch()
        }
        ToolButton {
            objectName: "quickAddButton"
            visible: listState.canManageProducts
            text: "▦"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Hızlı ekle (barkod okutarak)")
            Accessible.name: qsTr("Hızlı ekle (barkod okutarak)")
            onClicked: listState.quickEntry()
        }
        ToolButton {
            objectName: "searchButton"
            visible: !page.searching
            text: "⌕"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Ara")
            Accessible.name: qsTr("Ara")
            onClicked: {
                page.searching = true
                searchField.forceActiveFocus()
            }
        }
        ToolButton {
            objectName: "moreButton"
            text: "⋮"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Diğer")
            Accessible.name: qsTr("Diğer")
            onClicked: moreMenu.open()
            AppMenu {
                id: moreMenu
                objectName: "moreMenu"
                Material.accent: Theme.accentStrong
                width: 240
                MenuItem {
                    objectName: "menuQuickAdd"
                    visible: listState.canManageProducts
                    height: visible ? implicitHeight : 0
                    text: qsTr("Hızlı Ekle") + " · " + qsTr("Barkod okutarak")
                    onTriggered: listState.quickEntry()
                }
                MenuItem {
                    objectName: "menuImport"
                    visible: listState.showImport
                    height: visible ? implicitHeight : 0
                    text: qsTr("CSV / JSON içe aktar")
                    onTriggered: Router.push("/products/import")
                }
                MenuItem {
                    objectName: "menuViewSwitch"
                    text: listState.viewSwitchLabel
                    onTriggered: listState.cardView = !listState.cardView
                }
                MenuSeparator {}
                Repeater {
                    model: listState.sortLabels
                    MenuItem {
                        required property int index
                        required property string modelData
                        text: modelData
                        onTriggered: listState.chooseSort(index)
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        spacing: 12

        CategoryChipList {
            objectName: "categoryChips"
            Layout.fillWidth: true
            businessId: listState.businessId
            selectedId: listState.categoryFilter
            onChosen: categoryId => listState.chooseCategory(categoryId ? categoryId : "")
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                visible: listState.area === ProductListScreenState.Skeleton
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                spacing: 8
                Repeater {
                    model: 6
                    Rectangle { width: parent.width; height: 100; radius: 12; color: Theme.divider; opacity: 0.5 }
                }
            }
            EmptyStateView {
                objectName: "errorView"
                anchors.fill: parent
                visible: listState.area === ProductListScreenState.Error
                icon: "⚠"
                title: qsTr("Bir hata oluştu")
                message: listState.products.errorText
                actionLabel: qsTr("Tekrar Dene")
                hasAction: true
                onActionTriggered: listState.reload()
            }
            EmptyStateView {
                objectName: "noResultView"
                anchors.fill: parent
                visible: listState.area === ProductListScreenState.NoResult
                icon: "⌕"
                title: qsTr("Sonuç bulunamadı")
                message: Tr.text("\"{0}\" için sonuç bulunamadı", Tr.language, [listState.searchQuery])
            }
            EmptyStateView {
                objectName: "emptyView"
                anchors.fill: parent
                visible: listState.area === ProductListScreenState.EmptyCatalogue
                icon: "▦"
                title: qsTr("Henüz ürün yok")
                message: listState.emptyMessage
                actionLabel: qsTr("Barkod Okut")
                hasAction: listState.canManageProducts
                onActionTriggered: listState.quickEntry()
            }

            AppListView {
                id: rows
                objectName: "productRows"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, Theme.listMaxWidth)
                visible: listState.area === ProductListScreenState.Products && !listState.cardView
                clip: true
                spacing: 1
                // The model follows the chosen view, never the item's visibility. Neither view
                // has a footer: Qt 6.4 hangs for good tearing down a view's footer that binds to
                // the screen's holder when the page closes; the margin and the indicator below
                // stand in for it.
                model: listState.cardView ? null : listState.products
                bottomMargin: listState.products.hasMore ? 56 : 80
                activeFocusOnTab: true
                keyNavigationEnabled: true
                Keys.onReturnPressed: listState.openProduct(currentIndex)
                Keys.onEnterPressed: listState.openProduct(currentIndex)
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: if (contentHeight > 0 && contentY + height >= contentHeight - 200) listState.loadMore()
                delegate: ProductListTile {
                    required property var model
                    required property int index
                    width: rows.width
                    product: model
                    currency: listState.currency
                    onTapped: listState.openProduct(index)
                    FocusRing { shown: parent.ListView.isCurrentItem && rows.activeFocus }
                }
            }

            GridView {
                id: cards
                objectName: "productCards"
                readonly property real gap: 12
                anchors.fill: parent
                anchors.leftMargin: 16 - gap / 2
                anchors.rightMargin: 16 - gap / 2
                visible: listState.area === ProductListScreenState.Products && listState.cardView
                clip: true
                // Two columns on a narrow window, more as it widens; cards 3:4.
                readonly property int columns: Math.max(2, Math.floor(width / 220))
                cellWidth: width / columns
                cellHeight: (cellWidth - gap) / 0.75 + gap
                model: listState.cardView ? listState.products : null
                bottomMargin: listState.products.hasMore ? cards.cellHeight : 80
                ScrollBar.vertical: ScrollBar {}
                onContentYChanged: if (contentHeight > 0 && contentY + height >= contentHeight - 200) listState.loadMore()
                delegate: Item {
                    id: cell
                    required property var model
                    required property int index
                    width: cards.cellWidth
                    height: cards.cellHeight
                    ProductGridCard {
                        anchors.fill: parent
                        anchors.margins: cards.gap / 2
                        product: cell.model
                        currency: listState.currency
                        onTapped: listState.openProduct(cell.index)
                    }
                }
            }
            // The next page is on its way: shown once the list is scrolled to its end.
            BusyIndicator {
                objectName: "moreIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                running: listState.products.loadingMore
                         && (listState.cardView ? cards.atYEnd : rows.atYEnd)
                visible: running
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addProductButton"
        visible: listState.canManageProducts
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        height: 56
        radius: 28
        leftPadding: 20
        rightPadding: 24
        highlighted: true
        Material.accent: Theme.accentStrong
        text: "+  " + qsTr("Ürün Ekle")
        font.pixelSize: 15
        Accessible.name: qsTr("Ürün Ekle")
        onClicked: listState.addProduct()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }
}
