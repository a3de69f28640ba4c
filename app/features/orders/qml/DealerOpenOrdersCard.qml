import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A dealer's open orders on the customer page (wholesale mode only): the count and worth, the
// three newest with "Teslim Et", "Tümü" and "Sipariş Al". The page reloads its balance when a
// delivery may have changed it.
Rectangle {
    id: card
    objectName: "dealerOpenOrdersCard"
    property string customerId
    property string customerName
    signal balanceMayHaveChanged()

    visible: orders.shown
    implicitHeight: visible ? cardColumn.implicitHeight + 24 : 0
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    DealerOpenOrdersState {
        id: orders
        customerId: card.customerId
        customerName: card.customerName
        onBalanceMayHaveChanged: card.balanceMayHaveChanged()
        onDeliveryChoiceRequested: orderId => card.askPayment(orderId)
    }
    ScreenRouting { holder: orders; onReturned: (route, result) => orders.routeClosed(route, result) }
    Component.onCompleted: orders.start()

    /// Opens a sheet or dialog made from the component and hands its one answer to `handler`.
    function ask(component, properties, handler) {
        const popup = component.createObject(card, properties)
        popup.answered.connect(handler)
        popup.open()
    }
    function askPayment(orderId) {
        card.ask(choiceSheet, { heading: orders.deliveryTitle(orderId) }, function (answer) { if (answer) orders.deliverAs(orderId, answer) })
    }
    Component {
        id: choiceSheet
        BottomSheet {
            id: sheet
            objectName: "dealerDeliveryChoice"
            property string heading
            Label { x: 24; text: sheet.heading; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
            Label { x: 24; text: qsTr("Teslim ediliyor — ödeme nasıl?"); color: Theme.mutedText; bottomPadding: 8 }
            SheetEntry { objectName: "choiceCredit"; iconText: "✎"; title: qsTr("Borca Yaz"); subtitle: qsTr("Bayinin veresiye bakiyesine eklenir"); onClicked: sheet.finish("veresiye") }
            SheetEntry { objectName: "choiceCash"; iconText: "₺"; title: qsTr("Nakit Aldım"); subtitle: qsTr("Bakiye değişmez"); onClicked: sheet.finish("nakit") }
            SheetEntry { objectName: "choiceCard"; iconText: "▭"; title: qsTr("Kredi Kartıyla Aldım"); subtitle: qsTr("Bakiye değişmez"); onClicked: sheet.finish("kart") }
            MenuSeparator { width: sheet.width }
            SheetEntry { objectName: "choiceDetail"; iconText: "☰"; title: qsTr("Kısmi teslim / detay"); subtitle: qsTr("Bazı ürünleri eksik vereceksen"); onClicked: sheet.finish("detay") }
        }
    }

    ColumnLayout {
        id: cardColumn
        x: 12; y: 12; width: parent.width - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label { text: "▤"; font.pixelSize: 18; color: Theme.accentText }
            Label { objectName: "openOrdersHeader"; Layout.fillWidth: true; text: orders.headerText; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
            AppButton { objectName: "allOrders"; visible: orders.showAll; textOnly: true; label: qsTr("Tümü"); onClicked: orders.openAll() }
        }
        Repeater {
            model: orders.orders
            delegate: RowLayout {
                id: orderRow
                required property string orderId
                required property string number
                required property string statusLine
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { text: orderRow.number; font.bold: true; color: Theme.text }
                    Label { text: orderRow.statusLine; color: Theme.mutedText; font.pixelSize: 12 }
                }
                AppButton {
                    objectName: "deliverOrder_" + orderRow.orderId
                    Layout.preferredWidth: 140
                    outlined: true
                    label: qsTr("Teslim Et")
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    isLoading: orders.deliveringOrderId === orderRow.orderId // qmllint disable unqualified
                    enabled: orders.deliveringOrderId === "" // qmllint disable unqualified
                    onClicked: orders.askDelivery(orderRow.orderId) // qmllint disable unqualified
                }
            }
        }
        AppButton { objectName: "takeOrder"; Layout.fillWidth: true; label: qsTr("Sipariş Al"); iconText: "+"; onClicked: orders.newOrder() }
    }
}
