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
    Material.accent: Theme.accentStrong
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

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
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
                    required property var modelData
                    objectName: "filter_" + (modelData.kind === "" ? "all" : modelData.kind)
                    label: modelData.label
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    outlined: list.filter !== modelData.kind // qmllint disable unqualified
                    Accessible.checked: list.filter === modelData.kind // qmllint disable unqualified
                    onClicked: list.setFilter(modelData.kind) // qmllint disable unqualified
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
            icon: "▤"
            title: list.emptyTitle
            message: list.emptySubtitle
            actionLabel: qsTr("Veresiye Ekle")
            hasAction: list.canAddCredit
            onActionTriggered: list.addCredit()
        }

        AppListView {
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
                id: saleRow
                // The whole row: its "id" role cannot be a property of its own.
                required property var model
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: card.implicitHeight
                TransactionCard {
                    id: card
                    width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
                    x: (parent.width - width) / 2
                    saleType: saleRow.model.saleType
                    status: saleRow.model.status
                    totalAmount: saleRow.model.totalAmount
                    notes: saleRow.model.notes
                    saleDate: saleRow.model.saleDate
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    customerName: (list.namesRevision, list.nameOf(saleRow.model.customerId)) // qmllint disable unqualified
                    currency: list.currency // qmllint disable unqualified
                    onTapped: list.open(saleRow.model.id) // qmllint disable unqualified
                }
            }
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                implicitHeight: list.transactions.hasMore ? 48 : 16 // qmllint disable unqualified
                BusyIndicator { anchors.centerIn: parent; running: list.transactions.loadingMore; visible: running } // qmllint disable unqualified
            }
        }
    }
}
