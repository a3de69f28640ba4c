import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders": the dealer orders by status, one dealer's or all, with a new order button.
Page {
    id: page
    objectName: "ordersListScreen"
    property string customerId
    property string customerName
    Material.accent: Theme.accentStrong

    OrdersListState {
        id: list
        customerId: page.customerId
        customerName: page.customerName
    }
    ScreenRouting { holder: list; onReturned: (route, result) => list.routeClosed(route, result) }
    Component.onCompleted: list.start()

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: list.title
            ToolButton {
                objectName: "routeDayButton"
                text: "➜ " + qsTr("Rota Günü")
                onClicked: list.openRouteDay()
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: chips.implicitHeight + 20
            contentWidth: chips.implicitWidth + 2 * Theme.pagePadding
            clip: true
            Row {
                id: chips
                x: Theme.pagePadding; y: 10
                spacing: 8
                Repeater {
                    model: list.filters
                    delegate: Rectangle {
                        id: chip
                        required property int index
                        required property string label
                        required property bool selected
                        required property color chipColor
                        objectName: "statusChip" + index
                        implicitWidth: chipText.implicitWidth + 28
                        implicitHeight: 34
                        radius: 17
                        color: selected ? Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.12) : Theme.surface
                        border.width: activeFocus ? 2 : 1
                        border.color: activeFocus ? Theme.primary : (selected ? Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.5) : Theme.divider)
                        activeFocusOnTab: true
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: label
                        Accessible.checked: selected
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        Keys.onReturnPressed: list.toggleStatus(index) // qmllint disable unqualified
                        Keys.onEnterPressed: list.toggleStatus(index) // qmllint disable unqualified
                        Keys.onSpacePressed: list.toggleStatus(index) // qmllint disable unqualified
                        Label {
                            id: chipText
                            anchors.centerIn: parent
                            text: (chip.selected ? "✓ " : "") + chip.label
                            color: chip.selected ? chip.chipColor : Theme.mutedText
                            font.weight: chip.selected ? Font.DemiBold : Font.Normal
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: list.toggleStatus(chip.index) // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        BusyIndicator {
            visible: list.showProgress
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
        }
        EmptyStateView {
            visible: list.showEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "☰"
            title: qsTr("Bu filtrede sipariş yok")
            message: qsTr("Bayinin istediklerini girin; teslim ettiğinizde borcuna ya da kasaya kendisi yazılır.")
        }
        AppListView {
            id: orderList
            objectName: "orderList"
            visible: !list.showEmpty && !list.showProgress
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            model: list.orders
            ScrollBar.vertical: ScrollBar {}
            header: Item { width: 1; height: 4 }
            delegate: Item {
                id: row
                required property string orderId
                required property string dealerName
                required property string statusText
                required property string statusIcon
                required property color statusColor
                required property string deliveryText
                required property string totalText
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: card.implicitHeight
                OrderCard {
                    id: card
                    width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                    x: (parent.width - width) / 2
                    dealerName: row.dealerName
                    statusText: row.statusText
                    statusIcon: row.statusIcon
                    statusColor: row.statusColor
                    deliveryText: row.deliveryText
                    totalText: row.totalText
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onActivated: list.openOrder(row.orderId) // qmllint disable unqualified
                }
            }
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: 96
                RowLayout {
                    width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                    x: (parent.width - width) / 2
                    y: 12
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    Label { Layout.fillWidth: true; text: list.countText; color: Theme.mutedText } // qmllint disable unqualified
                    Label { objectName: "listedTotal"; text: list.totalText; font.bold: true; color: Theme.text } // qmllint disable unqualified
                }
            }
        }
    }

    AppButton {
        objectName: "newOrderButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        label: qsTr("Yeni Sipariş")
        iconText: "+"
        onClicked: list.newOrder()
    }
}
