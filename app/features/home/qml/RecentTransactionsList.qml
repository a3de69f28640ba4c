import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The newest ledger rows (at most five): three grey placeholders while loading, an empty
// message when there is none. A row's unknown customer reads "Bilinmeyen Müşteri".
ColumnLayout {
    id: list
    /// The rows (DashboardSaleListModel: id, saleType, totalAmount, saleDate, customerName, …).
    property var sales
    property string currency: "TRY"
    property bool loading: false
    property int maxRows: 5
    /// A row asks for its record.
    signal saleTapped(string saleId)

    spacing: 8

    Repeater {
        model: list.loading ? 3 : 0
        delegate: Rectangle {
            Layout.fillWidth: true
            implicitHeight: 64
            radius: 12
            color: Theme.divider
            opacity: 0.6
        }
    }
    ColumnLayout {
        objectName: "recentEmpty"
        visible: !list.loading && (!list.sales || list.sales.count === 0)
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 4
        Label { Layout.alignment: Qt.AlignHCenter; text: "▤"; font.pixelSize: 32; color: Theme.hintText }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Henüz işlem yok")
            color: Theme.text
            font.weight: Font.DemiBold
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("İlk veresiye işleminizi ekleyin")
            color: Theme.mutedText
            font.pixelSize: 12
        }
    }
    Repeater {
        model: list.loading ? null : list.sales
        delegate: RecentTransactionRow {
            required property int index
            required property var model
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            visible: index < list.maxRows // qmllint disable unqualified
            saleType: model.saleType
            saleDate: model.saleDate
            amount: model.totalAmount
            customerName: model.customerName
            currency: list.currency // qmllint disable unqualified
            onTapped: list.saleTapped(model.id) // qmllint disable unqualified
        }
    }
}
