import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Özet": purchases, supplier payments and the remaining debt; POS, cash and total income;
// and the net position (incomes − payments) of the range.
Item {
    id: tab
    required property FinanceScreenState finance
    signal changeRange()

    BusyIndicator {
        anchors.centerIn: parent
        running: tab.finance.loading
        visible: running
    }
    ScrollView {
        anchors.fill: parent
        visible: !tab.finance.loading
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(parent.width - 32, 720)
            x: (parent.width - width) / 2
            spacing: 8
            Item { implicitHeight: 8 }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 56
                radius: Theme.cornerRadius
                color: Theme.surface
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    Label { text: "▤" }
                    Label { objectName: "rangeText"; Layout.fillWidth: true; text: tab.finance.rangeText; color: Theme.text }
                    AppButton { objectName: "changeRange"; label: qsTr("Değiştir"); textOnly: true; onClicked: tab.changeRange() }
                }
            }
            FinanceFigure { title: qsTr("Toplam Alımlar"); caption: qsTr("Faturalı ürün alımları"); value: tab.finance.purchasesText; valueColor: Theme.accentText }
            FinanceFigure { title: qsTr("Toptancı Ödemeleri"); caption: qsTr("Tedarikçilere yapılan ödemeler"); value: tab.finance.supplierPaymentsText; valueColor: Theme.danger }
            FinanceFigure { title: qsTr("Kalan Borç"); caption: qsTr("Alımlar - Ödemeler"); value: tab.finance.remainingDebtText; valueColor: tab.finance.debtRemains ? Theme.warningText : Theme.successText }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            FinanceFigure { title: qsTr("POS Geliri"); caption: qsTr("Kredi/Banka kartı satışları"); value: tab.finance.posIncomeText; valueColor: Theme.accentText }
            FinanceFigure { title: qsTr("Nakit Gelir"); caption: qsTr("Nakit satışlar"); value: tab.finance.cashIncomeText; valueColor: Theme.successText }
            FinanceFigure { objectName: "totalIncome"; title: qsTr("Toplam Gelir"); caption: qsTr("POS + Nakit"); value: tab.finance.totalIncomeText; valueColor: Theme.successText; tinted: true }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            FinanceFigure {
                objectName: "netBalance"
                title: (tab.finance.balanceNonNegative ? "▲ " : "▼ ") + qsTr("Net Durum")
                caption: qsTr("Gelirler - Ödemeler")
                value: tab.finance.balanceText
                valueColor: tab.finance.balanceNonNegative ? Theme.successText : Theme.dangerText
                tinted: true
            }
            Item { implicitHeight: 24 }
        }
    }
}
