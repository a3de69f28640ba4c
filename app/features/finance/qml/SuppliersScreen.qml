pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/suppliers" ("Toptancılar"): what the shop owes each wholesaler, and in total. "Mal aldım"
// writes a debt, "Ödeme yaptım" a payment, and the statement lists a supplier's entries. Only
// owners and admins reach it (the route's gate).
Page {
    id: page
    objectName: "suppliersScreen"
    Material.accent: Theme.accentStrong

    SupplierScreenState {
        id: suppliersState
        onFormSaved: formSheet.close()
        onEntrySaved: entrySheet.close()
        onStatementClosed: statementSheet.close()
    }
    ScreenRouting { holder: suppliersState }
    PromptHost { prompts: suppliersState.prompts; currency: suppliersState.currency; suffix: suppliersState.currencySuffix; z: 10 }
    Component.onCompleted: Qt.callLater(suppliersState.open) // qmllint disable type

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: qsTr("Toptancılar")
            onBackRequested: Router.back()
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: suppliersState.loading
                visible: running
            }
            EmptyStateView {
                objectName: "suppliersEmpty"
                anchors.fill: parent
                visible: suppliersState.empty
                icon: "⚑"
                title: "Tedarikçi yok"
                message: "Mal aldığınız toptancıları ekleyin. Mal alınca borç yazın, para verince düşün — toplam borcunuzu her an buradan görürsünüz."
            }
            SupplierTotalCard {
                id: totalCard
                anchors.top: parent.top
                anchors.topMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, Theme.listMaxWidth)
                visible: list.visible
                amountText: suppliersState.totalText
                line: suppliersState.totalLine
                owed: suppliersState.totalOwed
            }
            AppListView {
                id: list
                objectName: "supplierList"
                anchors.fill: parent
                anchors.topMargin: totalCard.y + totalCard.height
                visible: !suppliersState.loading && !suppliersState.empty
                clip: true
                spacing: 12
                bottomMargin: 96
                model: suppliersState.suppliers
                ScrollBar.vertical: ScrollBar {}
                delegate: SupplierCard {
                    width: Math.min(list.width - 32, Theme.listMaxWidth)
                    x: (list.width - width) / 2
                    onAddDebt: entrySheet.start(supplierId, name, true)
                    onAddPayment: entrySheet.start(supplierId, name, false)
                    onShowStatement: {
                        suppliersState.openStatement(supplierId)
                        statementSheet.open()
                    }
                    onEditRequested: formSheet.edit(supplierId, name, phone, address, notes)
                    onDeleteRequested: suppliersState.deleteSupplier(supplierId)
                }
            }
        }
    }

    AppButton {
        objectName: "addSupplierButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        iconText: "+"
        label: qsTr("Tedarikçi Ekle")
        onClicked: formSheet.add()
    }

    SupplierFormSheet {
        id: formSheet
        suppliers: suppliersState
    }
    SupplierEntrySheet {
        id: entrySheet
        suppliers: suppliersState
    }
    SupplierStatementSheet {
        id: statementSheet
        suppliers: suppliersState
    }
}
