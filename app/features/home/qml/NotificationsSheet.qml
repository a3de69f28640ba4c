import QtQuick
import QtQuick.Controls
import Kalvoren

// The dashboard's notifications: low stock and debtors, as counted when it opened. A row
// closes the sheet and opens its list.
BottomSheet {
    id: sheet
    objectName: "notificationsSheet"
    /// "{n} ürünün stoğu azaldı"; empty without low stock.
    property string lowStockNotice
    /// "{n} müşterinin borcu var"; empty without debtors.
    property string debtorNotice
    /// A row asks for its list's route.
    signal routeChosen(string route)

    Item { width: 1; height: 12 }
    Label {
        width: parent.width
        leftPadding: 20
        text: qsTr("Bildirimler")
        color: Theme.text
        font.pixelSize: 18
        font.bold: true
    }
    Item { width: 1; height: 8 }
    Label {
        objectName: "noNotifications"
        visible: sheet.lowStockNotice === "" && sheet.debtorNotice === ""
        width: parent.width
        leftPadding: 20
        rightPadding: 20
        text: qsTr("Henüz yeni bildiriminiz yok.")
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
    SheetEntry {
        objectName: "lowStockNotice"
        visible: sheet.lowStockNotice !== ""
        iconText: "▼"
        title: sheet.lowStockNotice
        subtitle: qsTr("Stok yönetimine git")
        onClicked: { sheet.finish(null); sheet.routeChosen("/stock") }
    }
    SheetEntry {
        objectName: "debtorNotice"
        visible: sheet.debtorNotice !== ""
        iconText: "₺"
        title: sheet.debtorNotice
        subtitle: qsTr("Müşterilere git")
        onClicked: { sheet.finish(null); sheet.routeChosen("/customers") }
    }
    Item { width: 1; height: 12 }
}
