pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Giderler": the range's expenses (newest 500) under a band with the count and sum of all of
// them. A long press (or the Delete key on a focused row) deletes after asking.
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
        Label { Layout.alignment: Qt.AlignHCenter; text: "▤"; font.pixelSize: 40 }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Bu tarih aralığında gider yok.")
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Kira, elektrik, yakıt gibi işletme giderlerini buraya yazın.")
            color: Theme.mutedText
        }
    }
    ColumnLayout {
        anchors.fill: parent
        visible: list.count > 0
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 48
            color: Theme.dangerSurface
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                Label {
                    objectName: "expenseHeader"
                    Layout.fillWidth: true
                    text: tab.finance.expenseHeader
                    color: Theme.text
                }
                Label {
                    objectName: "expenseTotal"
                    text: tab.finance.expenseTotalText
                    font.weight: Font.Bold
                    color: Theme.dangerText
                }
            }
        }
        AppListView {
            id: list
            objectName: "expenseList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: tab.finance.expenses
            // Room under the last row for the add button that floats over the list (a footer
            // component is never made in a Bound file under Qt 6.4).
            bottomMargin: 88
            ScrollBar.vertical: ScrollBar {}
            delegate: FinanceRow {
                // The row's roles through the model: a delegate may not name a role "icon".
                required property var model
                width: list.width
                glyph: model.icon
                title: model.label
                caption: model.subtitle
                amount: model.amountText
                onDeleteRequested: tab.finance.deleteExpense(model.rowId)
            }
        }
    }
}
