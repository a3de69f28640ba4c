import QtQuick
import QtQuick.Controls
import Kalvoren

// The payment-method sheet: answers "cash", "card", or null when dismissed.
BottomSheet {
    id: sheet
    objectName: "paymentMethodPicker"
    Label {
        x: 24
        text: qsTr("Ödeme yöntemi")
        font.pixelSize: 18
        font.weight: Font.Bold
        color: Theme.text
    }
    Label {
        x: 24
        text: qsTr("Ödemenin nasıl alındığını seçin")
        font.pixelSize: 14
        color: Theme.mutedText
        bottomPadding: 8
    }
    SheetEntry { iconText: "₺"; title: qsTr("Nakit"); onClicked: sheet.finish("cash") }
    SheetEntry { iconText: "▭"; title: qsTr("Kredi kartı"); onClicked: sheet.finish("card") }
}
