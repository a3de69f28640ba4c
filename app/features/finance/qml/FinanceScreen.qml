pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/finance" ("Gelir ve Gider"): expenses, extra daily incomes, payments to wholesalers and the
// summary of a date range. Only owners and admins reach it (the route's gate).
Page {
    id: page
    objectName: "financeScreen"
    Material.accent: Theme.accentStrong

    FinanceScreenState {
        id: financeState
        onSheetSaved: {
            paymentSheet.close()
            incomeSheet.close()
        }
        onExpenseSaved: (amountText, label, description) => savedSheet.show(amountText, label, description)
    }
    ScreenRouting { holder: financeState }
    PromptHost { prompts: financeState.prompts; currency: financeState.currency; suffix: financeState.currencySuffix; z: 10 }
    Component.onCompleted: Qt.callLater(financeState.open) // qmllint disable type

    background: Rectangle { color: Theme.pageBackground }

    function openRangePicker() {
        rangePicker.rangeStart = null
        rangePicker.rangeEnd = null
        rangePicker.open()
    }
    function add() {
        if (tabs.currentIndex === FinanceScreenState.Expenses)
            expenseSheet.open()
        else if (tabs.currentIndex === FinanceScreenState.Incomes)
            incomeSheet.open()
        else if (tabs.currentIndex === FinanceScreenState.Suppliers)
            paymentSheet.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: qsTr("Gelir ve Gider")
            onBackRequested: Router.back()
            ToolButton {
                objectName: "rangeButton"
                text: "▤"
                Accessible.name: qsTr("Tarih Aralığı")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Tarih Aralığı")
                onClicked: page.openRangePicker()
            }
        }
        AppTabBar {
            id: tabs
            objectName: "financeTabs"
            Layout.fillWidth: true
            TabButton { objectName: "tabExpenses"; text: qsTr("Giderler") }
            TabButton { objectName: "tabIncomes"; text: qsTr("Ek Gelir") }
            TabButton { objectName: "tabSuppliers"; text: qsTr("Toptancı") }
            TabButton { objectName: "tabSummary"; text: qsTr("Özet") }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            FinanceExpensesTab { finance: financeState }
            FinanceIncomesTab { finance: financeState }
            FinancePaymentsTab { finance: financeState }
            FinanceSummaryTab {
                finance: financeState
                onChangeRange: page.openRangePicker()
            }
        }
    }

    AppButton {
        id: addButton
        objectName: "financeAdd"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        visible: label !== ""
        iconText: "+"
        label: financeState.addButtonText(tabs.currentIndex)
        onClicked: page.add()
    }

    DatePickerDialog {
        id: rangePicker
        rangeMode: true
        firstDate: financeState.pastLimit()
        lastDate: financeState.todayStart()
        initialDate: financeState.rangeStart
        onPicked: (start, end) => financeState.setRange(start, end)
    }
    FinanceExpenseSheet {
        id: expenseSheet
        finance: financeState
    }
    FinanceIncomeSheet {
        id: incomeSheet
        finance: financeState
    }
    FinancePaymentSheet {
        id: paymentSheet
        finance: financeState
        onAddSupplier: Router.push("/suppliers", undefined)
    }
    FinanceExpenseSavedSheet {
        id: savedSheet
        onChoice: value => {
            if (value === "birDaha") {
                financeState.startNextExpense()
                expenseSheet.clearForNext()
                return
            }
            expenseSheet.close()
            if (value === "raporlardaGor")
                Router.push("/reports", undefined)
        }
    }
}
