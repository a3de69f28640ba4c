pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Ek Gelir": one card per day, newest first, collapsed until opened; a card lists the day's
// incomes and, below them, the day's expenses.
Item {
    id: tab
    required property FinanceScreenState finance

    BusyIndicator {
        anchors.centerIn: parent
        running: tab.finance.loading && days.count === 0
        visible: running
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: !tab.finance.loading && days.count === 0
        Label { Layout.alignment: Qt.AlignHCenter; text: "₺"; font.pixelSize: 48 }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Henüz gelir kaydı yok")
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Günlük POS ve nakit gelirlerinizi buradan takip edin")
            color: Theme.mutedText
        }
    }
    AppListView {
        id: days
        objectName: "incomeDays"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        clip: true
        model: tab.finance.incomeDays
        // Room under the last row for the add button that floats over the list (a footer
        // component is never made in a Bound file under Qt 6.4).
        bottomMargin: 88
        ScrollBar.vertical: ScrollBar {}
        delegate: FinanceDayCard {
            width: days.width
            onDeleteIncome: rowId => tab.finance.deleteIncome(rowId)
            onDeleteExpense: rowId => tab.finance.deleteExpense(rowId)
        }
    }
}
