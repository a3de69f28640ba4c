import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/customers": the customers (dealers in wholesale mode) of the current business, page by
// page while scrolling, with search, type chips, order menu, summary cards and a long-press
// sheet of quick actions (among them taking a payment without leaving the list).
Page {
    id: page
    objectName: "customerListScreen"
    /// The screen stands inside the home shell: its title bar opens the side menu.
    property bool showsMenu: false

    /// The side menu's button was pressed; the home shell opens the menu.
    signal menuRequested()

    CustomerListScreenState { id: listState }
    ScreenRouting { holder: listState }
    PromptHost { prompts: listState.prompts; currency: listState.currency; suffix: listState.currencySuffix; z: 10 }
    Component.onCompleted: listState.reload()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showMenu: page.showsMenu
        menuObjectName: "customersMenuButton"
        showBack: !page.showsMenu && Router.depth > 1
        titleObjectName: "screenTitle"
        title: listState.title
        onMenuRequested: page.menuRequested()
        onBackRequested: Router.back()
        ToolButton {
            objectName: "contactsImportButton"
            visible: contactCard.available
            text: "☎"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Rehberden seç")
            Accessible.name: qsTr("Rehberden seç")
            onClicked: Router.push("/customers/contacts")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        ToolButton {
            objectName: "fileImportButton"
            visible: listState.showFileImport
            text: "⇪"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("CSV / JSON içe aktar")
            Accessible.name: qsTr("CSV / JSON içe aktar")
            onClicked: Router.push("/customers/import")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        ToolButton {
            objectName: "sortButton"
            text: "⇅"
            font.pixelSize: 20
            onClicked: sortMenu.open()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            AppMenu {
                id: sortMenu
                objectName: "sortMenu"
                Material.accent: Theme.accentStrong
                // As wide as its longest entry: the orders differ only at their ends
                // ("Bakiye (Düşük-Yüksek)", "Bakiye (Yüksek-Düşük)").
                width: {
                    let widest = implicitWidth
                    for (let i = 0; i < count; ++i) {
                        const item = itemAt(i)
                        if (item)
                            widest = Math.max(widest, item.implicitWidth + leftPadding + rightPadding)
                    }
                    return widest
                }
                Repeater {
                    model: listState.sortLabels
                    MenuItem {
                        required property int index
                        required property string modelData
                        height: 48
                        text: modelData
                        checkable: true
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        checked: listState.sortIndex === index // qmllint disable unqualified
                        onTriggered: listState.chooseSort(index) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: body
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: Theme.pagePadding
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
        // The + button floats over the bottom right corner; where it would sit over the rows,
        // the list ends above it so no balance is ever hidden behind it.
        anchors.bottomMargin: body.x + body.width > addButton.x - 8
                              ? parent.height - addButton.y + 8 : Theme.pagePadding
        spacing: 12

        // Left out while the list is empty and once it holds more than 9 customers.
        ImportContactCard {
            id: contactCard
            Layout.fillWidth: true
            wholesale: LedgerScreenSession.wholesale
            visible: shown && listState.rows.count > 0 && listState.rows.count <= 9
            onChooseRequested: Router.push("/customers/contacts")
        }
        SearchField {
            objectName: "customerSearch"
            Layout.fillWidth: true
            hint: qsTr("Müşteri veya işlem ara...")
            onEdited: text => listState.typeSearch(text)
        }
        // After a bulk write the search index is caught up in the background; meanwhile a
        // search still finds every customer, only more slowly.
        Label {
            objectName: "customerSearchCatchUp"
            Layout.fillWidth: true
            visible: CustomerSearchCatchUp.running
            text: CustomerSearchCatchUp.text
            color: Theme.mutedText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 8
            Repeater {
                model: [{ value: "", label: qsTr("Hepsi"), icon: "" },
                        { value: "individual", label: qsTr("Bireysel"), icon: "" },
                        { value: "corporate", label: qsTr("Kurumsal"), icon: "" }]
                // A flat chip: the chosen type filled with the accent, the others outlined.
                Button {
                    id: chip
                    required property var modelData
                    height: 36
                    checkable: true
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    checked: listState.typeFilter === modelData.value // qmllint disable unqualified
                    text: modelData.icon + modelData.label
                    leftPadding: 14
                    rightPadding: 14
                    topInset: 0
                    bottomInset: 0
                    contentItem: Label {
                        text: chip.text
                        font.pixelSize: 13
                        font.weight: chip.checked ? Font.DemiBold : Font.Normal
                        color: chip.checked ? "white" : Theme.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 18
                        color: chip.checked ? Theme.primary : Theme.surface
                        border.color: chip.checked ? Theme.primary : Theme.fieldBorder
                        FocusRing { shown: chip.visualFocus }
                    }
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onClicked: listState.chooseType(modelData.value) // qmllint disable unqualified
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            SummaryCard {
                objectName: "receivableCard"
                visible: listState.showReceivable
                caption: qsTr("TOPLAM ALACAK")
                value: listState.receivableText
                accent: Theme.dangerText
            }
            SummaryCard {
                objectName: "countCard"
                caption: listState.countLabel
                value: listState.countText
                accent: Theme.accentText
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                visible: listState.listView === CustomerListScreenState.Placeholders
                width: parent.width
                spacing: 8
                Repeater {
                    model: 6
                    Rectangle { width: parent.width; height: 90; radius: 16; color: Theme.divider; opacity: 0.5 }
                }
            }
            EmptyStateView {
                anchors.fill: parent
                visible: listState.listView === CustomerListScreenState.Error
                icon: "⚠"
                title: qsTr("Bir hata oluştu")
                message: listState.rows.errorText !== "" ? listState.rows.errorText : qsTr("Lütfen tekrar deneyin")
                actionLabel: qsTr("Tekrar Dene")
                hasAction: true
                onActionTriggered: listState.reload()
            }
            EmptyStateView {
                anchors.fill: parent
                visible: listState.listView === CustomerListScreenState.NoResult
                icon: "⌕"
                title: qsTr("Sonuç bulunamadı")
                message: Tr.text("\"{0}\" için sonuç bulunamadı", Tr.language, [listState.searchQuery])
            }
            EmptyStateView {
                anchors.fill: parent
                visible: listState.listView === CustomerListScreenState.NoCustomers
                icon: "☰"
                title: qsTr("Henüz müşteri yok")
                message: qsTr("Eklemek için sağ alttaki + butonuna dokunun")
            }
            AppListView {
                id: list
                objectName: "customerList"
                anchors.fill: parent
                visible: listState.listView === CustomerListScreenState.List
                clip: true
                spacing: 8
                model: listState.rows
                // Tab walks the rows top to bottom (Backtab back up) before leaving the list;
                // Enter or Space opens the focused customer, the menu key its quick actions.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                onActiveFocusChanged: {
                    if (!activeFocus)
                        return
                    if (currentIndex < 0 && count > 0)
                        currentIndex = 0
                    positionViewAtIndex(currentIndex, ListView.Contain)
                }
                Keys.onTabPressed: event => {
                    event.accepted = currentIndex < count - 1
                    if (event.accepted)
                        incrementCurrentIndex()
                }
                Keys.onBacktabPressed: event => {
                    event.accepted = currentIndex > 0
                    if (event.accepted)
                        decrementCurrentIndex()
                }
                Keys.onPressed: event => {
                    if (currentIndex < 0)
                        return
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        listState.openDetail(currentIndex)
                    } else if (event.key === Qt.Key_Menu) {
                        event.accepted = true
                        quickActions.openOn(currentIndex)
                    }
                }
                ScrollBar.vertical: OverflowScrollBar {
                    overflowing: list.contentHeight > list.height
                }
                onContentYChanged: if (contentHeight > 0 && contentY + height >= contentHeight - 200) listState.loadMore()
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    // Room below the last row for the + button, unless the list already ends
                    // above it.
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    height: listState.rows.hasMore && listState.rows.count > 0 ? 56 // qmllint disable unqualified
                          : (body.anchors.bottomMargin > Theme.pagePadding ? Theme.pagePadding : 80)
                    // Only while the next page is on its way: a footer below the rows is still "visible"
                    // off screen, and a spinner there would draw every frame of an idle list.
                    BusyIndicator { anchors.centerIn: parent; running: listState.rows.loadingMore; visible: running } // qmllint disable unqualified
                }
                delegate: CustomerBalanceCard {
                    width: ListView.view.width - (ListView.view.contentHeight > ListView.view.height ? 12 : 0)
                    showsFocus: ListView.isCurrentItem && ListView.view.activeFocus
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onOpened: listState.openDetail(index) // qmllint disable unqualified
                    onLongPressed: quickActions.openOn(index) // qmllint disable unqualified
                }
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addCustomerButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: 56; height: 56
        text: "+"
        font.pixelSize: 28
        highlighted: true
        Material.accent: Theme.accentStrong
        onClicked: listState.addCustomer()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }

    // The long-press sheet is made on its first opening. Qt 6.4's linter cannot tie a component
    // made later to this file's ids; it is only made here.
    LazyPopup {
        id: quickActions
        objectName: "customerQuickActionsHost"
        /// The list's state, under a name the sheet's own property does not hide.
        readonly property CustomerListScreenState screenState: listState
        sourceComponent: CustomerQuickActionSheet {
            listState: quickActions.screenState // qmllint disable unqualified
        }
        /// Opens the sheet on the list's row.
        function openOn(row) {
            const sheet = quickActions.made() as CustomerQuickActionSheet
            sheet.row = row
            sheet.open()
        }
    }
}
