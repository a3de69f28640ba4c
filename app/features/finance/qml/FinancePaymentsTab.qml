pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Toptancı": the range's payments to suppliers (never the debts), newest first.
Item {
    id: tab
    required property FinanceScreenState finance

    BusyIndicator {
        anchors.centerIn: parent
        running: tab.finance.loading && list.count === 0
        visible: running
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: !tab.finance.loading && list.count === 0
        Label { Layout.alignment: Qt.AlignHCenter; text: "⇄"; font.pixelSize: 48 }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Henüz ödeme kaydı yok")
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Toptancılara yaptığınız ödemeleri buradan takip edin")
            color: Theme.mutedText
        }
    }
    AppListView {
        id: list
        objectName: "paymentList"
        anchors.fill: parent
        clip: true
        model: tab.finance.payments
        // Room under the last row for the add button that floats over the list (a footer
        // component is never made in a Bound file under Qt 6.4).
        bottomMargin: 88
        ScrollBar.vertical: ScrollBar {}
        delegate: FinanceRow {
            required property string rowId
            required property string supplierName
            required property string dateText
            required property string receiptText
            required property string amountText
            width: list.width
            glyph: "⇄"
            title: supplierName
            caption: receiptText === "" ? dateText : dateText + " · " + receiptText
            amount: amountText
            amountColor: Theme.danger
            onDeleteRequested: tab.finance.deletePayment(rowId)
        }
    }
}
