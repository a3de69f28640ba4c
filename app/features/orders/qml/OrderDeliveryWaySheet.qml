import QtQuick
import QtQuick.Controls
import Kalvoren

// How the delivered goods were paid: answers 0 nakit, 1 kart, 2 veresiye, 3 kismi, or null.
BottomSheet {
    id: sheet
    objectName: "deliveryWaySheet"
    property string totalText
    property string subtitle
    Label { x: 24; text: sheet.totalText; font.pixelSize: 22; font.weight: Font.Bold; color: Theme.text }
    Label { x: 24; text: sheet.subtitle; color: Theme.mutedText; bottomPadding: 8 }
    SheetEntry { objectName: "wayCash"; iconText: "₺"; title: qsTr("Nakit aldım"); subtitle: qsTr("Borca yazılmaz"); onClicked: sheet.finish(0) }
    SheetEntry { objectName: "wayCard"; iconText: "▭"; title: qsTr("Kredi kartı ile aldım"); subtitle: qsTr("Borca yazılmaz"); onClicked: sheet.finish(1) }
    SheetEntry { objectName: "wayCredit"; iconText: "✎"; title: qsTr("Veresiye"); subtitle: qsTr("Bayinin borcuna eklenir"); onClicked: sheet.finish(2) }
    SheetEntry { objectName: "wayPartial"; iconText: "½"; title: qsTr("Bir kısmını aldım"); subtitle: qsTr("Kalanı borca yazılır"); onClicked: sheet.finish(3) }
}
