import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions": the ledger rows of the business or of one customer, newest first, with the
// kind filter and the CSV export.
Page {
    id: page
    objectName: "transactionListScreen"
    Material.accent: Theme.primary
    /// Route inputs.
    property string customerId
    property string customerName

    TransactionListState {
        id: list
        customerId: page.customerId
        customerName: page.customerName
    }
    ScreenRouting { holder: list }
    Component.onCompleted: list.start()

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LedgerAppBar {
            title: list.title
            ToolButton {
                objectName: "searchButton"
                text: qsTr("Ara")
                Accessible.name: qsTr("Ara")
                onClicked: list.search()
            }
            ToolButton {
                objectName: "exportButton"
                text: qsTr("CSV Dışa Aktar")
                enabled: !list.exporting
                Accessible.name: qsTr("CSV Dışa Aktar")
                onClicked: list.exportCsv()
            }
        }

        // The chosen kind, visible at a glance.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pagePadding
            Layout.rightMargin: Theme.pagePadding
            Layout.topMargin: 8
            spacing: 8
            Repeater {
                model: [{ kind: "", label: qsTr("Tümü") }, { kind: "credit", label: qsTr("Veresiyeler") }, { kind: "payment", label: qsTr("Ödemeler") }]
                AppButton {
                    objectName: "filter_" + (modelData.kind === "" ? "all" : modelData.kind)
                    label: modelData.label
                    outlined: list.filter !== modelData.kind
                    Accessible.checked: list.filter === modelData.kind
                    onClicked: list.setFilter(modelData.kind)
                }
            }
            Item { Layout.fillWidth: true }
        }

        ColumnLayout {
            visible: list.firstLoad
            Layout.fillWidth: true
            Layout.margins: Theme.pagePadding
            spacing: 12
            Repeater {
                model: 5
                Rectangle { Layout.fillWidth: true; implicitHeight: 120; radius: 14; color: Theme.divider; opacity: 0.5 }
            }
        }

        EmptyStateView {
            objectName: "emptyView"
            visible: list.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "🧾"
            title: list.emptyTitle
            message: list.emptySubtitle
            actionLabel: qsTr("Veresiye Ekle")
            hasAction: list.canAddCredit
            onActionTriggered: list.addCredit()
        }

        ListView {
            id: rows
            objectName: "transactionRows"
            visible: !list.firstLoad && !list.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            spacing: 10
            model: list.transactions
            ScrollBar.vertical: ScrollBar {}
            // Within 200 px of the end the next page loads.
            onContentYChanged: if (contentHeight > 0 && contentY + height >= contentHeight - 200) list.loadMore()
            delegate: Item {
                width: rows.width
                implicitHeight: card.implicitHeight
                TransactionCard {
                    id: card
                    width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                    x: (parent.width - width) / 2
                    saleType: model.saleType
                    status: model.status
                    totalAmount: model.totalAmount
                    notes: model.notes
                    saleDate: model.saleDate
                    customerName: (list.namesRevision, list.nameOf(model.customerId))
                    currency: list.currency
                    onTapped: list.open(model.id)
                }
            }
            footer: Item {
                width: rows.width
                implicitHeight: list.transactions.hasMore ? 48 : 16
                BusyIndicator { anchors.centerIn: parent; running: list.transactions.loadingMore; visible: running }
            }
        }
    }
}
